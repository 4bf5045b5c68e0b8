#pragma once

#include <cstddef>
#include <string_view>

namespace embedgen {

// What the bytes of a name are for: a code point, or none where they are not UTF-8.
inline constexpr char32_t notUtf8 = 0xFFFFFFFF;

// The code point that starts at text[at], moving at past it. Strict UTF-8: an
// overlong form, a surrogate or a truncated sequence gives notUtf8 and moves one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

}  // namespace embedgen
