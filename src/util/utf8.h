#pragma once

#include <cstddef>
#include <string_view>

namespace embedgen {

// What the bytes of a name are for: a code point, or none where they are not UTF-8.
inline constexpr char32_t notUtf8 = 0xFFFFFFFF;

// nextCodePoint for the sequences of four bytes and for bytes that are no UTF-8.
char32_t nextRareCodePoint(std::string_view text, std::size_t& at);

inline bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point that starts at text[at], moving at past it. Strict UTF-8: an
// overlong form, a surrogate or a truncated sequence gives notUtf8 and moves one byte.
// Inline for one, two and three bytes: every character of a name beyond ASCII
// passes here several times (the non-ASCII stem row of docs/benchmarks.md).
inline char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  const std::size_t left = text.size() - at;
  if (lead >= 0xC2 && lead <= 0xDF && left >= 2) {
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (isContinuation(second)) {
      at += 2;
      return static_cast<char32_t>((lead & 0x1F) << 6 | (second & 0x3F));
    }
  } else if (lead >= 0xE0 && lead <= 0xEF && left >= 3) {
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    const auto c = static_cast<char32_t>((lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F));
    const bool surrogate = (c & 0xF800) == 0xD800;
    if (isContinuation(second) && isContinuation(third) && c >= 0x800 && !surrogate) {
      at += 3;
      return c;
    }
  }
  return nextRareCodePoint(text, at);
}

}  // namespace embedgen
