// Preloaded into embedgen by the tests of interruptions: the signal that
// EMBEDGEN_TEST_SIGNAL names (a number) arrives at the worst moment, as a
// Ctrl-C or a kill could: just before the class file would be renamed into
// place, or half-way through the first write of a class file rewritten in place.
#include <dlfcn.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

int testSignal() { return std::atoi(std::getenv("EMBEDGEN_TEST_SIGNAL")); }

}  // namespace

extern "C" int rename(const char*, const char*) {
  std::raise(testSignal());
  errno = EIO;
  return -1;  // reached only if the signal did not end the process
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
  static bool raised = false;
  if (raised || size < 2) return real(fd, bytes, size, offset);
  raised = true;
  const ssize_t written = real(fd, bytes, size / 2, offset);
  std::raise(testSignal());
  return written;
}
