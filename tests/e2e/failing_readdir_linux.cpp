// Preloaded into embedgen by one test: the folder listing fails with EIO
// after three entries, as a failing disk or network share would make it.
// Built with EMBEDGEN_LATE_FAILURE, it fails after some batches given whole:
// a large folder is then read ahead, and the failure comes to the thread
// that reads it.
#include <dirent.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

#include "next_function.h"

extern "C" ssize_t getdents64(int fd, void* buffer, std::size_t size) {
  static const auto next = nextFunction<ssize_t(int, void*, std::size_t)>("getdents64");
#ifdef EMBEDGEN_LATE_FAILURE
  constexpr int wholeBatches = 4;
#else
  constexpr int wholeBatches = 0;
#endif
  static int calls = 0;
  if (calls > wholeBatches) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = next(fd, buffer, size);
  if (calls++ < wholeBatches) return got;
  ssize_t kept = 0;
  for (int entries = 0; entries < 3 && kept < got; ++entries) {
    kept += static_cast<const dirent64*>(static_cast<void*>(static_cast<char*>(buffer) + kept))->d_reclen;
  }
  return got < 0 ? got : kept;
}
