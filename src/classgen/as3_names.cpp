#include "classgen/as3_names.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "classgen/identifier_chars.h"

namespace embedgen {

namespace {

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The compiler reads a file in blocks of UTF-16 units and rejects an identifier
// character whose two halves fall into two blocks. A variable may stand
// anywhere in a long class, so it keeps only characters of one unit; the class
// and package names stand at the head of the file, before any block ends.
constexpr char32_t lastInOneUnit = 0xFFFF;

constexpr std::uint64_t everyByte(unsigned char byte) { return 0x0101010101010101u * byte; }

// The high bit of each byte of the word from lo to hi, for bytes below 0x80:
// no sum or difference below crosses into the byte beside it.
constexpr std::uint64_t within(std::uint64_t bytes, unsigned char lo, unsigned char hi) {
  return (bytes + everyByte(0x80 - lo)) & (everyByte(0x80 + hi) - bytes) & everyByte(0x80);
}

// The high bit of each byte of the word that a variable name keeps.
constexpr std::uint64_t keptBytes(std::uint64_t word) {
  const std::uint64_t ascii = word & ~everyByte(0x80);
  const std::uint64_t kept = within(ascii | everyByte(0x20), 'a', 'z') | within(ascii, '0', '9') |
                             within(ascii, '_', '_') | within(ascii, '$', '$');
  return kept & ~word;
}

}  // namespace

// Eight bytes at a time: every byte of every name passes here two or three
// times (the ASCII stem row of docs/benchmarks.md: 47 MB of names).
std::size_t keptPrefix(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    const std::uint64_t changed = ~keptBytes(word) & everyByte(0x80);
    if (changed == 0) continue;
    if constexpr (std::endian::native == std::endian::little) return at + std::countr_zero(changed) / 8;
    return at + std::countl_zero(changed) / 8;
  }
  while (at < text.size() && variableByteOf(text[at]) == text[at]) ++at;
  return at;
}

IdentifierPlace identifierPlaceOf(char32_t c) {
  if (c < 0x80) {
    if (isAsciiLetter(c) || c == '_' || c == '$') return IdentifierPlace::anywhere;
    return c >= '0' && c <= '9' ? IdentifierPlace::afterFirst : IdentifierPlace::nowhere;
  }
  const auto* range =
      std::upper_bound(std::begin(identifierCharRanges), std::end(identifierCharRanges), c,
                       [](char32_t code, const IdentifierCharRange& r) { return code < r.first; });
  if (range == std::begin(identifierCharRanges)) return IdentifierPlace::nowhere;
  --range;
  if (c > range->last) return IdentifierPlace::nowhere;
  return range->starts ? IdentifierPlace::anywhere : IdentifierPlace::afterFirst;
}

bool isIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t at = 0; at < text.size();) {
    const bool first = at == 0;
    const IdentifierPlace place = identifierPlaceOf(nextCodePoint(text, at));
    if (place == IdentifierPlace::nowhere || (first && place != IdentifierPlace::anywhere)) return false;
  }
  return true;
}

void appendVariableName(std::string& out, std::string_view name) {
  // Most names are ASCII and most of their bytes stay: copy them whole, then
  // mend the few that change. Serves every row of docs/benchmarks.md.
  const std::size_t start = out.size();
  out += name;
  char* const written = out.data() + start;
  std::size_t at = keptPrefix(name);
  for (; at < name.size(); at += 1 + keptPrefix(name.substr(at + 1))) {
    const char replaced = variableByteOf(name[at]);
    if (replaced == 0) break;
    written[at] = replaced;
  }
  if (at == name.size()) return;
  out.resize(start + at);
  while (at < name.size()) {
    const std::size_t begin = at;
    const char32_t c = nextCodePoint(name, at);
    if (c < 0x80) {
      out += variableByteOf(static_cast<char>(c));
    } else if (c != notUtf8 && c <= lastInOneUnit && identifierPlaceOf(c) != IdentifierPlace::nowhere) {
      out.append(name.substr(begin, at - begin));
    } else {
      out += '_';
    }
  }
}

std::string variableNameOf(std::string_view name) {
  std::string variable;
  appendVariableName(variable, name);
  return variable;
}

}  // namespace embedgen
