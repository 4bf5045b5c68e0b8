#include "util/failure.h"

#include <cstring>

namespace embedgen {

std::string errorText(int errorNumber) { return std::strerror(errorNumber); }

std::string quoted(std::string_view name) {
  std::string out(1, '"');
  out.append(name).push_back('"');
  return out;
}

}  // namespace embedgen
