// Preloaded into embedgen by one test: the working folder, empty, is removed
// just before it is listed, as a clean of the tree running beside it would.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

extern "C" ssize_t getdents64(int fd, void* buffer, std::size_t size) {
  using Getdents = ssize_t (*)(int, void*, std::size_t);
  static const auto next = reinterpret_cast<Getdents>(dlsym(RTLD_NEXT, "getdents64"));
  static bool removed = false;
  char here[4096];
  if (!removed && getcwd(here, sizeof here) != nullptr) rmdir(here);
  removed = true;
  return next(fd, buffer, size);
}
