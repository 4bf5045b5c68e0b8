#include <windows.h>

#include "catalogue/windows/dirent.h"

// After the header that declares DIR and its functions.
#include "catalogue/readdir_listing.h"

namespace embedgen {

EntryInfo entryInfo(FolderListing& listing) { return entryInfo(listing.dir, listing.entry); }

// A junction or a symbolic link to a folder carries the folder's attribute too.
bool entryIsOwnFolder(FolderListing& listing) {
  const DWORD attributes = entryAttributes(listing.dir);
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

int fileStartsWith(FolderListing& listing, std::string_view bytes, bool& starts) {
  return fileStartsWith(listing.dir, listing.entry, bytes, starts);
}

// Windows removes no folder that a process works in.
bool folderRemoved(FolderListing&) { return false; }

}  // namespace embedgen
