#include <windows.h>

#include <cerrno>
#include <new>

#include "catalogue/windows/dirent.h"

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
