#include <dirent.h>

#include <cerrno>
#include <new>

#include "catalogue/dir_entry_posix.h"

// Systems without Linux's batched listing: readdir.
namespace embedgen {

struct FolderListing {
  DIR* dir = nullptr;
  const dirent* entry = nullptr;
};

FolderListing* openListing(const char* path, int& error) {
  DIR* dir = opendir(path);
  error = dir == nullptr ? errno : 0;
  if (dir == nullptr) return nullptr;
  auto* listing = new (std::nothrow) FolderListing{dir};
  if (listing == nullptr) {
    closedir(dir);
    error = ENOMEM;
  }
  return listing;
}

bool nextEntry(FolderListing& listing, std::string_view& name, int& error) {
  errno = 0;
  listing.entry = readdir(listing.dir);
  error = listing.entry == nullptr ? errno : 0;
  if (listing.entry != nullptr) name = listing.entry->d_name;
  return listing.entry != nullptr;
}

void closeListing(FolderListing* listing) {
  closedir(listing->dir);
  delete listing;
}

EntryInfo entryInfo(FolderListing& listing) {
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
