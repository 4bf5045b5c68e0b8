// Preloaded into embedgen by one test: the working folder, empty, is removed
// just before it is listed, as a clean of the tree running beside it would.
#include <dirent.h>
#include <unistd.h>

#include "next_function.h"

extern "C" DIR* opendir(const char* path) {
  static const auto next = nextFunction<DIR*(const char*)>("opendir");
  char here[4096];
  if (getcwd(here, sizeof here) != nullptr) rmdir(here);
  return next(path);
}
