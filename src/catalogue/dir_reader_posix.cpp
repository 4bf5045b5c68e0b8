/*
 * Answers questions about the entry that readdir gave last by handing the open folder's
 * descriptor, the entry's name and its d_type to the POSIX helpers shared with the Linux reader.
 */
#include <dirent.h>

#include "catalogue/dir_entry_posix.h"
#include "catalogue/readdir_listing.h"

// Systems without Linux's batched listing: readdir.
namespace embedgen {

EntryInfo entryInfo(FolderListing& listing) {
  // A d_type of DT_UNKNOWN or DT_LNK makes entryInfoAt ask the file system through fstatat
  // instead.
  return entryInfoAt(dirfd(listing.dir), listing.entry->d_name, listing.entry->d_type);
}

bool entryIsOwnFolder(FolderListing& listing) {
  return ownFolderAt(dirfd(listing.dir), listing.entry->d_name, listing.entry->d_type);
}

int fileStartsWith(FolderListing& listing, std::string_view bytes, bool& starts) {
  return fileStartsWithAt(dirfd(listing.dir), listing.entry->d_name, bytes, starts);
}

bool folderRemoved(FolderListing& listing) { return folderRemovedAt(dirfd(listing.dir)); }

}  // namespace embedgen
