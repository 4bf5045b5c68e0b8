#include <unistd.h>

#include <cerrno>
#include <vector>

#include "driver/driver.h"
#include "driver/platform.h"

namespace embedgen {

std::optional<std::string> currentWorkDir() {
  std::vector<char> buffer(256);  // grows until the whole path fits
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

unsigned narrowCodePage() { return utf8CodePage; }

// A terminal shows bytes in its own encoding, which the run does not choose.
void useUtf8Console() {}

void restoreConsole() {}

}  // namespace embedgen
