#include "util/failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/utf8.h"

namespace embedgen {

// Microsoft's C library, which the Windows build's errors are read with,
// calls EBUSY "Resource device" (a file another program holds is one), and
// has no words for ELOOP, a number MinGW gave it: both read as glibc has them.
std::string errorText(int errorNumber) {
  if (errorNumber == EBUSY) return "Device or resource busy";
  if (errorNumber == ELOOP) return "Too many levels of symbolic links";
  return std::strerror(errorNumber);
}

std::string quoted(std::string_view name) {
  std::string out(1, '"');
  out.append(name).push_back('"');
  return out;
}

// A name may hold any byte; keep the terminal safe from the ones it acts on:
// controls of either range, bytes that are no UTF-8 (an 8-bit terminal takes
// 0x9B for a control) and the line separators. Each is spelled as its bytes.
std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t begin = at;
    const char32_t c = nextCodePoint(text, at);
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == notUtf8;
    if (!control) {
      out.append(text.substr(begin, at - begin));
      continue;
    }
    for (std::size_t i = begin; i < at; ++i) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escaped;
    }
  }
  return out;
}

}  // namespace embedgen
