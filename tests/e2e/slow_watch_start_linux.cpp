// Preloaded into embedgen by a test of the watch: the watch is slow to start,
// as on a busy machine. inotify's events come half a second late, and so does
// the first listing through std::filesystem (a polled folder's), so that a
// change made just after the first pass's end line comes before either
// unless the watch started them before its first pass.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>

namespace {

void late() { usleep(500 * 1000); }

}  // namespace

extern "C" int inotify_init1(int flags) {
  using Init = int (*)(int);
  const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "inotify_init1"));
  late();
  return real(flags);
}

extern "C" DIR* fdopendir(int fd) {
  using Open = DIR* (*)(int);
  const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fdopendir"));
  static std::atomic<bool> listed{false};
  if (!listed.exchange(true)) late();
  return real(fd);
}
