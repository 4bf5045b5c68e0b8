#pragma once

#include <string_view>

#include "catalogue/catalogue.h"

namespace embedgen {

// A folder being listed, one entry at a time. Each system reads its own way,
// in a file of its own: Linux in large batches, the other POSIX systems
// through readdir, Windows through the find-file functions.
struct FolderListing;

// Null when the folder cannot be listed, with the errno value in `error`.
FolderListing* openListing(const char* path, int& error);

// Sets `name` to the next entry's name, valid until the next call. False at
// the end, with `error` set (else 0) when the listing failed: a listing cut
// short must not pass for a complete one.
bool nextEntry(FolderListing& listing, std::string_view& name, int& error);

void closeListing(FolderListing* listing);

// What the entry last given is.
EntryInfo entryInfo(FolderListing& listing);

// True when the entry last given is a folder itself, not a link to one.
bool entryIsOwnFolder(FolderListing& listing);

// Whether the entry last given, which entryInfo found to be a file, starts
// with these bytes (`starts`); 0, or the errno value of a file that cannot be
// read. Opened without waiting, should it have become a named pipe since.
int fileStartsWith(FolderListing& listing, std::string_view bytes, bool& starts);

// True when the folder being listed has been removed: it then lists nothing,
// which must not pass for a folder without assets.
bool folderRemoved(FolderListing& listing);

}  // namespace embedgen
