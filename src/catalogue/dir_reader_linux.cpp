// musl names the call getdents, and getdents64 only with this.
#define _LARGEFILE64_SOURCE 1  // NOLINT(bugprone-reserved-identifier)

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

#include "catalogue/dir_entry_posix.h"
#include "platform/helper_thread.h"

// Linux hands over a folder's entries in batches as large as the buffer
// given: one call and no copy for hundreds of entries, the names read where
// the kernel put them. readdir reads through a smaller buffer and hands each
// entry over by a call. Serves the 200,000-entry rows of docs/benchmarks.md.
//
// A large folder is read ahead by a second thread while the run traces and
// catalogues the batch before: the kernel's listing is half of the
// 200,000-entry row, and the work on each entry the most of the rest.
namespace embedgen {

namespace {

// Each batch is memory touched for the first time, which costs more than
// the calls that a larger one would spare (the 1,000 and 20,000 rows).
constexpr std::size_t batchBytes = std::size_t{64} << 10;

// Batches in flight: one being worked on, the others filled meanwhile.
constexpr std::size_t batchesAhead = 3;

// Room left in a batch that the next entry, of a name of up to 255 bytes, would have taken.
constexpr std::size_t roomOfAnEntry = 280;

struct Batch {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  int error = 0;  // why the listing failed, after the last entry of the batch
};

// Every batch's bytes, the one being worked on and those read ahead.
constexpr std::size_t batchesInAll = batchesAhead + 1;

// What the two threads share, under the lock. The hand-over takes no memory:
// both lists have room for every batch.
struct ReadAhead {
  std::mutex lock;
  std::condition_variable changed;
  Batch filled[batchesInAll];  // in listing order from `first`; one of size 0 ends the listing
  std::size_t first = 0;
  std::size_t filledCount = 0;
  std::unique_ptr<char[]> free[batchesInAll];
  std::size_t freeCount = 0;
  bool stop = false;  // the run wants no more entries
  HelperThread thread;
};

}  // namespace

struct FolderListing {
  int fd = -1;
  Batch batch;
  std::size_t at = 0;  // where the next entry starts in the batch
  bool ended = false;  // the batch is the last
  std::size_t fullBatches = 0;
  const dirent64* entry = nullptr;
  std::unique_ptr<ReadAhead> ahead;
};

namespace {

Batch readBatch(int fd, std::unique_ptr<char[]> bytes) {
  const ssize_t got = getdents64(fd, static_cast<dirent64*>(static_cast<void*>(bytes.get())), batchBytes);
  const int error = got < 0 ? errno : 0;
  return {std::move(bytes), got > 0 ? static_cast<std::size_t>(got) : 0, error};
}

void readAhead(void* argument) {
  auto& listing = *static_cast<FolderListing*>(argument);
  ReadAhead& ahead = *listing.ahead;
  for (bool more = true; more;) {
    std::unique_ptr<char[]> bytes;
    {
      std::unique_lock<std::mutex> held(ahead.lock);
      ahead.changed.wait(held, [&] { return ahead.stop || ahead.freeCount > 0; });
      if (ahead.stop) break;
      bytes = std::move(ahead.free[--ahead.freeCount]);
    }
    Batch batch = readBatch(listing.fd, std::move(bytes));
    more = batch.size > 0;
    const std::lock_guard<std::mutex> held(ahead.lock);
    ahead.filled[(ahead.first + ahead.filledCount++) % batchesInAll] = std::move(batch);
    ahead.changed.notify_all();
  }
}

// Without memory or a thread, the folder is read on by the run's own thread.
void startReadingAhead(FolderListing& listing) {
  auto ahead = std::unique_ptr<ReadAhead>(new (std::nothrow) ReadAhead);
  if (ahead == nullptr) return;
  for (; ahead->freeCount < batchesAhead; ++ahead->freeCount) {
    ahead->free[ahead->freeCount].reset(new (std::nothrow) char[batchBytes]);
    if (ahead->free[ahead->freeCount] == nullptr) return;
  }
  listing.ahead = std::move(ahead);
  if (!startHelper(listing.ahead->thread, "read-ahead", readAhead, &listing)) listing.ahead.reset();
}

// The next batch, from the reading thread when there is one.
void nextBatch(FolderListing& listing) {
  if (listing.ahead == nullptr) {
    listing.batch = readBatch(listing.fd, std::move(listing.batch.bytes));
    if (listing.batch.size + roomOfAnEntry > batchBytes && ++listing.fullBatches == readAheadAfterBatches) {
      startReadingAhead(listing);
    }
    return;
  }
  ReadAhead& ahead = *listing.ahead;
  std::unique_lock<std::mutex> held(ahead.lock);
  ahead.free[ahead.freeCount++] = std::move(listing.batch.bytes);
  ahead.changed.notify_all();
  ahead.changed.wait(held, [&] { return ahead.filledCount > 0; });
  listing.batch = std::move(ahead.filled[ahead.first]);
  ahead.first = (ahead.first + 1) % batchesInAll;
  --ahead.filledCount;
}

}  // namespace

FolderListing* openListing(const char* path, int& error) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  if (fd < 0) return nullptr;
  auto* listing = new (std::nothrow) FolderListing;
  if (listing != nullptr) {
    listing->fd = fd;
    listing->batch.bytes.reset(new (std::nothrow) char[batchBytes]);
  }
  if (listing == nullptr || listing->batch.bytes == nullptr) {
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
    if (listing.at == listing.batch.size) {
      if (listing.ended) return false;
      nextBatch(listing);
      listing.at = 0;
      if (listing.batch.size == 0) {
        listing.ended = true;
        error = listing.batch.error;
        return false;
      }
    }
    // The kernel aligns each entry for its type.
    listing.entry = reinterpret_cast<const dirent64*>(listing.batch.bytes.get() + listing.at);
    listing.at += listing.entry->d_reclen;
  } while (listing.entry->d_ino == 0);
  name = listing.entry->d_name;
  return true;
}

void closeListing(FolderListing* listing) {
  if (listing->ahead != nullptr) {
    {
      const std::lock_guard<std::mutex> held(listing->ahead->lock);
      listing->ahead->stop = true;
      listing->ahead->changed.notify_all();
    }
    joinHelper(listing->ahead->thread);
  }
  close(listing->fd);
  delete listing;
}

EntryInfo entryInfo(FolderListing& listing) {
  return entryInfoAt(listing.fd, listing.entry->d_name, listing.entry->d_type);
}

bool entryIsOwnFolder(FolderListing& listing) {
  return ownFolderAt(listing.fd, listing.entry->d_name, listing.entry->d_type);
}

int fileStartsWith(FolderListing& listing, std::string_view bytes, bool& starts) {
  return fileStartsWithAt(listing.fd, listing.entry->d_name, bytes, starts);
}

bool folderRemoved(FolderListing& listing) { return folderRemovedAt(listing.fd); }

}  // namespace embedgen
