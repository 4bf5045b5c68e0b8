#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The trace runs to three lines per folder entry: hand it to the system in
  // large blocks whether standard output is a terminal, a pipe or a file.
  static char traceBuffer[1 << 16];
  std::setvbuf(stdout, traceBuffer, _IOFBF, sizeof traceBuffer);
  embedgen::endOnInterruption();
  embedgen::useUtf8Console();
  int status = 1;
  try {
    status =
        embedgen::runGenerator({argv + std::min(argc, 1), argv + argc});  // ends by closing standard output
  } catch (const std::bad_alloc&) {
    // Said without taking memory. Every file the run was writing has been
    // given up on the way here: a class file keeps its earlier text.
    std::fflush(stdout);
    std::fprintf(stderr, "embedgen: error: cannot finish the run: %s\n", std::strerror(ENOMEM));
  }
  embedgen::restoreConsole();
  return status;
}
