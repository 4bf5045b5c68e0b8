// Preloaded into embedgen by the tests of interruptions: the signal that
// EMBEDGEN_TEST_SIGNAL names (a number) arrives at the worst moment, as a
// Ctrl-C or a kill could: just before the class file would be renamed into
// place, or half-way through the first write of a class file rewritten in place;
// with EMBEDGEN_TEST_AFTER_CREATE set, as soon as the temporary file exists.
// With EMBEDGEN_TEST_EXIT set, an exit from anywhere comes before the rename instead.
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "next_function.h"

namespace {

int testSignal() { return std::atoi(std::getenv("EMBEDGEN_TEST_SIGNAL")); }

}  // namespace

namespace {

bool afterCreate() { return std::getenv("EMBEDGEN_TEST_AFTER_CREATE") != nullptr; }

int openAndRaise(const char* symbol, const char* path, int flags, va_list arguments) {
  const auto real = nextFunction<int(const char*, int, ...)>(symbol);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
  const int fd = real(path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) != 0 && std::strstr(path, "/.embedgen-") != nullptr && afterCreate()) {
    std::raise(testSignal());
  }
  return fd;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = openAndRaise("open", path, flags, arguments);
  va_end(arguments);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = openAndRaise("open64", path, flags, arguments);
  va_end(arguments);
  return fd;
}

extern "C" int rename(const char*, const char*) {
  if (std::getenv("EMBEDGEN_TEST_EXIT") != nullptr) std::exit(70);
  if (afterCreate()) std::abort();  // the signal after the create must have ended the run
  std::raise(testSignal());
  errno = EIO;
  return -1;  // reached only if the signal did not end the process
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  static const auto real = nextFunction<ssize_t(int, const void*, size_t, off_t)>("pwrite");
  static bool raised = false;
  if (raised || size < 2) return real(fd, bytes, size, offset);
  raised = true;
  const ssize_t written = real(fd, bytes, size / 2, offset);
  std::raise(testSignal());
  return written;
}
