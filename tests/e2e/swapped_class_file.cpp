// Preloaded into embedgen by one test: as the class file xForest.as is opened
// to be rewritten in place, another user has just put a link in its place, to
// a file of theirs beside it, theirs.as, as a race on a shared folder could.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "next_function.h"

namespace {

void putLinkInPlace(const char* path, int flags) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_CREAT) != 0 || std::strcmp(name, "xForest.as") != 0)
    return;
  unlink(path);
  symlink("theirs.as", path);
}

int openAfterTheSwap(const char* symbol, const char* path, int flags, va_list rest) {
  const auto real = nextFunction<int(const char*, int, ...)>(symbol);
  putLinkInPlace(path, flags);
  // The mode is there only when the flags create a file; it comes promoted to int.
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = openAfterTheSwap("open", path, flags, rest);
  va_end(rest);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = openAfterTheSwap("open64", path, flags, rest);
  va_end(rest);
  return fd;
}
