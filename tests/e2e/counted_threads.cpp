// Preloaded into embedgen by the tests of its second threads: each thread the
// run starts adds a line to the file that EMBEDGEN_THREAD_LOG names; with
// EMBEDGEN_THREADS_REFUSED set, the system gives none (EAGAIN), as at a limit
// on processes or on the address space, and the line says so.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "next_function.h"

namespace {

void logLine(const char* line) {
  const char* log = std::getenv("EMBEDGEN_THREAD_LOG");
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static_cast<void>(write(fd, line, std::strlen(line)));
  close(fd);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* settings, void* (*work)(void*),
                              void* argument) {
  static const auto real =
      nextFunction<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  if (std::getenv("EMBEDGEN_THREADS_REFUSED") != nullptr) {
    logLine("refused\n");
    return EAGAIN;
  }
  const int created = real(thread, settings, work, argument);
  if (created == 0) logLine("started\n");
  return created;
}
