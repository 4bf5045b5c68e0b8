// Preloaded into embedgen by the tests of a class file stored under another
// case: the file named EMBEDGEN_CASE_IGNORED (in any folder) behaves as on a
// file system that ignores case and keeps the case a name was stored in, as
// NTFS and APFS do. A path in another case finds the stored file, and a
// rename onto it replaces that file, the new name taking the case given. The
// listing shows names as stored, as theirs does.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "next_function.h"

namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return nextFunction<int(const char*, struct stat*)>("lstat")(path.c_str(), &info) == 0;
}

// The path of the file stored under the path's name in another case, else the path.
std::string stored(const char* path) {
  const char* chosen = std::getenv("EMBEDGEN_CASE_IGNORED");
  const std::string whole = path;
  const std::size_t slash = whole.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : whole.substr(0, slash);
  const std::string name = whole.substr(slash + 1);
  if (chosen == nullptr || strcasecmp(name.c_str(), chosen) != 0 || exists(whole)) return whole;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return whole;
  std::string found = whole;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) found = folder + "/" + entry->d_name;
  }
  closedir(dir);
  return found;
}

}  // namespace

extern "C" int lstat(const char* path, struct stat* info) {
  return nextFunction<int(const char*, struct stat*)>("lstat")(stored(path).c_str(), info);
}

extern "C" int stat(const char* path, struct stat* info) {
  return nextFunction<int(const char*, struct stat*)>("stat")(stored(path).c_str(), info);
}

extern "C" int faccessat(int folder, const char* path, int mode, int flags) {
  return nextFunction<int(int, const char*, int, int)>("faccessat")(folder, stored(path).c_str(), mode,
                                                                    flags);
}

extern "C" FILE* fopen(const char* path, const char* mode) {
  return nextFunction<FILE*(const char*, const char*)>("fopen")(stored(path).c_str(), mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
  return nextFunction<FILE*(const char*, const char*)>("fopen64")(stored(path).c_str(), mode);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
  va_end(arguments);
  return nextFunction<int(const char*, int, ...)>("open")(stored(path).c_str(), flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
  va_end(arguments);
  return nextFunction<int(const char*, int, ...)>("open64")(stored(path).c_str(), flags, mode);
}

// Onto a file stored in another case: that file is replaced, unless it is
// the file renamed, whose name then takes the case given.
extern "C" int rename(const char* from, const char* to) {
  const std::string source = stored(from);
  const std::string target = stored(to);
  if (target != to && target != source) unlink(target.c_str());
  return nextFunction<int(const char*, const char*)>("rename")(source.c_str(), to);
}
