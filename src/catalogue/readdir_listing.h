#pragma once

#include <cerrno>
#include <new>
#include <string_view>

#include "catalogue/dir_reader.h"

// The listing through opendir and readdir, which the POSIX systems without
// Linux's batched listing and Windows (catalogue/windows/dirent.h) share.
// Included by that one listing file of the build (it defines the listing's
// functions), after the header that declares DIR, opendir, readdir and
// closedir; the file adds what looks at an entry.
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

}  // namespace embedgen
