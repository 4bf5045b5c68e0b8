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

void appendVariableName(std::string& out, std::string_view name) {
  // Most bytes stay, of ASCII names and others: copy the name whole, then
  // mend it in one pass that decodes each character once (every row of
  // docs/benchmarks.md, the non-ASCII stem row above all). A character
  // replaced by one '_' shortens the rest, which then moves down.
  const std::size_t start = out.size();
  out += name;
  char* const written = out.data() + start;
  std::size_t to = 0;
  for (std::size_t at = 0; at < name.size();) {
    const char replaced = variableByteOf(name[at]);
    if (replaced != 0) {
      written[to++] = replaced;
      ++at;
      continue;
    }
    std::size_t from = at;
    if (!keepsBytesInVariableName(nextCodePoint(name, at))) {
      written[to++] = '_';
    } else if (to == from) {
      to = at;  // nothing has moved: the bytes stand where they are
    } else {
      while (from < at) written[to++] = name[from++];
    }
  }
  out.resize(start + to);
}

std::string variableNameOf(std::string_view name) {
  std::string variable;
  appendVariableName(variable, name);
  return variable;
}

}  // namespace embedgen
