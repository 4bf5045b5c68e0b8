#include "classgen/as3_names.h"

#include <algorithm>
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

}  // namespace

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
  std::size_t at = 0;
  for (; at < name.size(); ++at) {
    const char replaced = variableByteOf(name[at]);
    if (replaced == name[at]) continue;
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
