// Preloaded into embedgen by one test: the working folder, empty, is removed
// just before it is listed, as a clean of the tree running beside it would.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

extern "C" DIR* opendir(const char* path) {
  using Opendir = DIR* (*)(const char*);
  static const auto next = reinterpret_cast<Opendir>(dlsym(RTLD_NEXT, "opendir"));
  char here[4096];
  if (getcwd(here, sizeof here) != nullptr) rmdir(here);
  return next(path);
}
