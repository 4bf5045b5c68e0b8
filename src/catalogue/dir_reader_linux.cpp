// musl names the call getdents, and getdents64 only with this.
#define _LARGEFILE64_SOURCE 1  // NOLINT(bugprone-reserved-identifier)

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>

#include "catalogue/dir_entry_posix.h"

// Linux hands over a folder's entries in batches as large as the buffer
// given: one call and no copy for hundreds of entries, the names read where
// the kernel put them. readdir reads through a smaller buffer and hands each
// entry over by a call. Serves the 200,000-entry rows of docs/benchmarks.md.
namespace embedgen {

namespace {

constexpr std::size_t batchBytes = std::size_t{256} << 10;

}  // namespace

struct FolderListing {
  int fd = -1;
  std::unique_ptr<char[]> batch;
  std::size_t at = 0;   // where the next entry starts in the batch
  std::size_t end = 0;  // where the batch's entries end
  const dirent64* entry = nullptr;
};

FolderListing* openListing(const char* path, int& error) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  if (fd < 0) return nullptr;
  auto* listing =
      new (std::nothrow) FolderListing{fd, std::unique_ptr<char[]>(new (std::nothrow) char[batchBytes])};
  if (listing == nullptr || listing->batch == nullptr) {
    delete listing;
    close(fd);
    error = ENOMEM;
    return nullptr;
  }
  return listing;
}

bool nextEntry(FolderListing& listing, std::string_view& name, int& error) {
  error = 0;
  // An entry of inode 0 is one removed, which some file systems leave in the
  // listing: skipped, as readdir skips it.
  do {
    if (listing.at == listing.end) {
      const ssize_t got =
          getdents64(listing.fd, static_cast<dirent64*>(static_cast<void*>(listing.batch.get())), batchBytes);
      if (got <= 0) {
        error = got < 0 ? errno : 0;
        return false;
      }
      listing.at = 0;
      listing.end = static_cast<std::size_t>(got);
    }
    // The kernel aligns each entry for its type.
    listing.entry = reinterpret_cast<const dirent64*>(listing.batch.get() + listing.at);
    listing.at += listing.entry->d_reclen;
  } while (listing.entry->d_ino == 0);
  name = listing.entry->d_name;
  return true;
}

void closeListing(FolderListing* listing) {
  close(listing->fd);
  delete listing;
}

EntryInfo entryInfo(FolderListing& listing) {
  return entryInfoAt(listing.fd, listing.entry->d_name, listing.entry->d_type);
}

int fileStartsWith(FolderListing& listing, std::string_view bytes, bool& starts) {
  return fileStartsWithAt(listing.fd, listing.entry->d_name, bytes, starts);
}

bool folderRemoved(FolderListing& listing) { return folderRemovedAt(listing.fd); }

}  // namespace embedgen
