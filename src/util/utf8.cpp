/*
 * Decodes the four-byte UTF-8 sequences that nextCodePoint leaves to it, and gives notUtf8 for any
 * other byte, moving one byte past it.
 */
#include "util/utf8.h"

namespace embedgen {

char32_t nextRareCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0xF0 || lead > 0xF4 || text.size() - at < 4) {
    ++at;
    return notUtf8;
  }
  char32_t c = lead & 0x07;
  for (std::size_t i = 1; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!isContinuation(byte)) {
      ++at;
      return notUtf8;
    }
    c = (c << 6) | (byte & 0x3F);
  }
  // Below 0x10000 is an overlong form; lead 0xF4 with second byte 0x90 or more gives 0x110000 or
  // above.
  if (c < 0x10000 || c > 0x10FFFF) {
    ++at;
    return notUtf8;
  }
  at += 4;
  return c;
}

}  // namespace embedgen
