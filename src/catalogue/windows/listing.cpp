#include "catalogue/windows/dirent.h"

// After the header that declares DIR and its functions.
#include "catalogue/readdir_listing.h"

namespace embedgen {

EntryInfo entryInfo(FolderListing& listing) { return entryInfo(listing.dir, listing.entry); }

int fileStartsWith(FolderListing& listing, std::string_view bytes, bool& starts) {
  return fileStartsWith(listing.dir, listing.entry, bytes, starts);
}

// Windows removes no folder that a process works in.
bool folderRemoved(FolderListing&) { return false; }

}  // namespace embedgen
