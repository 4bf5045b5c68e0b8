// Preloaded into embedgen by one test: a file or folder that the run opens
// for its work must not take descriptor 0, 1 or 2, which a closed standard
// stream leaves free: an error line would land in it. The run is ended at
// once, by SIGABRT, when one does. The null device is what a closed standard
// stream is reopened on, and may take them.
#include <dirent.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "next_function.h"

namespace {

int checked(int fd, const char* path) {
  if (fd >= 0 && fd <= 2 && std::strcmp(path, "/dev/null") != 0) std::abort();
  return fd;
}

#ifndef O_TMPFILE
#define O_TMPFILE 0  // Linux's alone
#endif

// The mode is there only when the flags create a file; it comes promoted to int.
mode_t modeOf(int flags, va_list& rest) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  return checked(nextFunction<int(const char*, int, ...)>("open")(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  return checked(nextFunction<int(const char*, int, ...)>("open64")(path, flags, mode), path);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  return checked(nextFunction<int(int, const char*, int, ...)>("openat")(folder, path, flags, mode), path);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = modeOf(flags, rest);
  va_end(rest);
  return checked(nextFunction<int(int, const char*, int, ...)>("openat64")(folder, path, flags, mode), path);
}

DIR* opendir(const char* path) {
  DIR* dir = nextFunction<DIR*(const char*)>("opendir")(path);
  if (dir != nullptr) checked(dirfd(dir), path);
  return dir;
}

FILE* fopen(const char* path, const char* mode) {
  FILE* file = nextFunction<FILE*(const char*, const char*)>("fopen")(path, mode);
  if (file != nullptr) checked(fileno(file), path);
  return file;
}

FILE* fopen64(const char* path, const char* mode) {
  FILE* file = nextFunction<FILE*(const char*, const char*)>("fopen64")(path, mode);
  if (file != nullptr) checked(fileno(file), path);
  return file;
}

}  // extern "C"
