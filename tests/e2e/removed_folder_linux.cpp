// Preloaded into embedgen by one test: the working folder, empty, is removed
// just before it is listed, as a clean of the tree running beside it would.
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "next_function.h"

extern "C" ssize_t getdents64(int fd, void* buffer, std::size_t size) {
  static const auto next = nextFunction<ssize_t(int, void*, std::size_t)>("getdents64");
  static bool removed = false;
  char here[4096];
  if (!removed && getcwd(here, sizeof here) != nullptr) rmdir(here);
  removed = true;
  return next(fd, buffer, size);
}
