// Preloaded into embedgen by a test of the watch: the watch is slow to start,
// as on a busy machine. inotify's events come half a second late, and so does
// the first listing through std::filesystem (a polled folder's), so that a
// change made just after the first pass's end line comes before either
// unless the watch started them before its first pass.
#include <dirent.h>
#include <unistd.h>

#include <atomic>

#include "next_function.h"

namespace {

void late() { usleep(500 * 1000); }

}  // namespace

extern "C" int inotify_init1(int flags) {
  const auto real = nextFunction<int(int)>("inotify_init1");
  late();
  return real(flags);
}

extern "C" DIR* fdopendir(int fd) {
  const auto real = nextFunction<DIR*(int)>("fdopendir");
  static std::atomic<bool> listed{false};
  if (!listed.exchange(true)) late();
  return real(fd);
}
