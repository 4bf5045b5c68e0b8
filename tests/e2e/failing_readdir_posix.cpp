// Preloaded into embedgen by one test: the folder listing fails with EIO
// after three entries, as a failing disk or network share would make it;
// built with EMBEDGEN_LATE_FAILURE, after a few thousand.
#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>

extern "C" dirent* readdir(DIR* dir) {
  using Readdir = dirent* (*)(DIR*);
  static const auto next = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
  static int entries = 0;
#ifdef EMBEDGEN_LATE_FAILURE
  constexpr int passed = 3000;
#else
  constexpr int passed = 3;
#endif
  if (++entries > passed) {
    errno = EIO;
    return nullptr;
  }
  return next(dir);
}
