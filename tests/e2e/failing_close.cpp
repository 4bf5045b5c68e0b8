// Preloaded into embedgen by the tests of a failed close: closing a file
// written to fails with EIO after the descriptor is closed, as an NFS client
// reports a write the server lost. The file is the one whose name starts with
// EMBEDGEN_FAILING_CLOSE, xForest.as when unset: the class file rewritten in
// place, the temporary file (.embedgen-) before its rename, or the file that
// standard output writes to. A file only read loses nothing on its close.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "next_function.h"

namespace {

bool failsOnClose(int fd) {
  const char* chosen = std::getenv("EMBEDGEN_FAILING_CLOSE");
  const std::string_view start = chosen != nullptr ? chosen : "xForest.as";
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  if (size <= 0) return false;
  const std::string_view path(target, static_cast<std::size_t>(size));
  const int flags = fcntl(fd, F_GETFL);
  return path.substr(path.rfind('/') + 1).starts_with(start) && flags != -1 &&
         (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

extern "C" int close(int fd) {
  static const auto real = nextFunction<int(int)>("close");
  const bool fails = failsOnClose(fd);
  const int closed = real(fd);
  if (!fails || closed != 0) return closed;
  errno = EIO;
  return -1;
}

// The C library's fclose closes the descriptor without calling close.
extern "C" int fclose(FILE* file) {
  static const auto real = nextFunction<int(FILE*)>("fclose");
  const bool fails = failsOnClose(fileno(file));
  const int closed = real(file);
  if (!fails || closed != 0) return closed;
  errno = EIO;
  return EOF;
}
