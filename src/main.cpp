#include <algorithm>
#include <cstdio>

#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The trace runs to three lines per folder entry: hand it to the system in
  // large blocks whether standard output is a terminal, a pipe or a file.
  static char traceBuffer[1 << 16];
  std::setvbuf(stdout, traceBuffer, _IOFBF, sizeof traceBuffer);
  embedgen::useUtf8Console();
  const int status =
      embedgen::runGenerator({argv + std::min(argc, 1), argv + argc});  // ends by closing standard output
  embedgen::restoreConsole();
  return status;
}
