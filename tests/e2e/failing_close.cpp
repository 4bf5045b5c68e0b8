// Preloaded into embedgen by one test: closing a file named xForest.as fails
// with EIO after the descriptor is closed, as an NFS client reports a write
// the server lost.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const auto real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  const bool classFile =
      size > 0 && std::string_view(target, static_cast<std::size_t>(size)).ends_with("/xForest.as");
  const int closed = real(fd);
  if (!classFile || closed != 0) return closed;
  errno = EIO;
  return -1;
}
