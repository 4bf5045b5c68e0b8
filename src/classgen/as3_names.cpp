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
  if (c <= 0xFFFF) {
    const IdentifierBlock& block = identifierBlocks[identifierBlockOf[c / identifierBlockSize]];
    const std::uint64_t bit = std::uint64_t{1} << (c % identifierBlockSize);
    if ((block.starts & bit) != 0) return IdentifierPlace::anywhere;
    return (block.inside & bit) != 0 ? IdentifierPlace::afterFirst : IdentifierPlace::nowhere;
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

namespace {

// Mends a variable name written as a copy of the name, in place while no
// character shortens: only the bytes that change are written, which is all an
// ASCII name needs (every row of docs/benchmarks.md). Returns where the first
// character starts that becomes one '_' in place of several bytes, if any.
std::size_t mendInPlace(char* written, std::string_view name) {
  // Runs of kept ASCII bytes are passed over eight at a time (the ASCII stem row).
  std::size_t at = keptPrefix(name);
  while (at < name.size()) {
    const char replaced = variableByteOf(name[at]);
    if (replaced == name[at]) {
      ++at;
      continue;
    }
    if (replaced != 0) {
      written[at] = replaced;
      at += 1 + keptPrefix(name.substr(at + 1));
      continue;
    }
    std::size_t next = at;
    if (!keepsBytesInVariableName(nextCodePoint(name, next))) return at;
    at = next;  // beyond ASCII, its bytes stand where they are
  }
  return at;
}

// Writes the variable name's rest from the name's byte `at` on, at `to`
// (where the shortened text has reached), and returns the variable name's size.
std::size_t moveDown(char* written, std::string_view name, std::size_t at, std::size_t to) {
  while (at < name.size()) {
    const char replaced = variableByteOf(name[at]);
    if (replaced != 0) {
      written[to++] = replaced;
      ++at;
      continue;
    }
    std::size_t from = at;
    if (keepsBytesInVariableName(nextCodePoint(name, at))) {
      while (from < at) written[to++] = name[from++];
    } else {
      written[to++] = '_';
    }
  }
  return to;
}

}  // namespace

void appendVariableName(std::string& out, std::string_view name) {
  // Most bytes stay, of ASCII names and others: copy the name whole, then
  // mend it in one pass that decodes each character once (the non-ASCII stem
  // row of docs/benchmarks.md).
  const std::size_t start = out.size();
  out += name;
  char* const written = out.data() + start;
  const std::size_t shortened = mendInPlace(written, name);
  if (shortened < name.size()) out.resize(start + moveDown(written, name, shortened, shortened));
}

std::string variableNameOf(std::string_view name) {
  std::string variable;
  appendVariableName(variable, name);
  return variable;
}

}  // namespace embedgen
