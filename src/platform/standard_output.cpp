/*
 * Flushes standard output and closes it, giving an errno value, or EIO where the stream set none.
 */
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace embedgen {

int flushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
  return std::ferror(stdout) != 0 ? EIO : 0;
}

int closeStandardOutput() {
  const int error = flushStandardOutput();
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  // The close runs even after a failed flush, whose error is reported first.
  if (error != 0) return error;
  if (!closed) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace embedgen
