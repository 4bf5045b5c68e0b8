#include "classgen/as3_names.h"

#include <algorithm>
#include <iterator>

#include "classgen/identifier_chars.h"

namespace embedgen {

namespace {

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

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
  std::size_t at = 0;
  while (at < name.size()) {
    const char replaced = variableByteOf(name[at]);
    if (replaced != 0) {
      if (replaced != name[at]) written[at] = replaced;
      ++at;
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
