// Preloaded into embedgen by one test: the folder listing fails with EIO
// after three entries, as a failing disk or network share would make it;
// built with EMBEDGEN_LATE_FAILURE, after a few thousand.
#include <dirent.h>

#include <cerrno>

#include "next_function.h"

extern "C" dirent* readdir(DIR* dir) {
  static const auto next = nextFunction<dirent*(DIR*)>("readdir");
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
