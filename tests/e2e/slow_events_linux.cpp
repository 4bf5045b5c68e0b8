// Preloaded into embedgen by a test of the watch: the system's change events
// start half a second late, as on a busy machine, so that a change made just
// after the first pass's end line comes before them unless the watch started
// them before its first pass.
#include <dlfcn.h>
#include <unistd.h>

extern "C" int inotify_init1(int flags) {
  using Init = int (*)(int);
  const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "inotify_init1"));
  usleep(500 * 1000);
  return real(flags);
}
