// Preloaded into embedgen by one test: the folder lists its entries in the
// reverse of the order the file system gives, as another file system would
// list the same folder in an order of its own.
#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "next_function.h"

extern "C" ssize_t getdents64(int fd, void* buffer, std::size_t size) {
  static const auto next = nextFunction<ssize_t(int, void*, std::size_t)>("getdents64");
  static std::vector<std::string> entries;  // each a whole record
  static bool listed = false;
  if (!listed) {
    std::vector<char> batch(size);
    for (ssize_t got; (got = next(fd, batch.data(), batch.size())) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = static_cast<const dirent64*>(static_cast<void*>(batch.data() + at));
        entries.emplace_back(batch.data() + at, entry->d_reclen);
        at += entry->d_reclen;
      }
    }
    listed = true;
  }
  std::size_t filled = 0;
  while (!entries.empty() && filled + entries.back().size() <= size) {
    std::memcpy(static_cast<char*>(buffer) + filled, entries.back().data(), entries.back().size());
    filled += entries.back().size();
    entries.pop_back();
  }
  return static_cast<ssize_t>(filled);
}
