#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "classgen/identifier_chars.h"
#include "util/utf8.h"

namespace embedgen {

// Where a character may stand in an ActionScript 3 identifier.
enum class IdentifierPlace { nowhere, afterFirst, anywhere };

IdentifierPlace identifierPlaceOf(char32_t c);

// True for a valid UTF-8 text that the compiler takes as an identifier: a
// letter, '_' or '$' first, then also marks, digits and connectors.
bool isIdentifier(std::string_view text);

// What an ASCII byte becomes in a variable name: itself when an identifier may
// hold it, '_' otherwise; 0 for the bytes of 0x80 and above, which need decoding.
// Looked up, not computed: every byte of hundreds of thousands of names passes
// here (the 200,000-entry rows of docs/benchmarks.md).
inline constexpr std::array<char, 256> variableBytes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x80; ++c) {
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    table[static_cast<std::size_t>(c)] = kept ? static_cast<char>(c) : '_';
  }
  return table;
}();

inline char variableByteOf(char c) { return variableBytes[static_cast<unsigned char>(c)]; }

// How many bytes from the text's start a variable name keeps as they are
// (those that variableByteOf gives back): ASCII letters, digits, '_', '$'.
std::size_t keptPrefix(std::string_view text);

// The compiler reads a file in blocks of UTF-16 units and rejects an identifier
// character whose two halves fall into two blocks. A variable may stand
// anywhere in a long class, so it keeps only characters of one unit; the class
// and package names stand at the head of the file, before any block ends.
inline constexpr char32_t lastInOneUnit = 0xFFFF;

// True when the code point stands in a variable name as it is: an identifier
// character of one UTF-16 unit; false for notUtf8. Inline: every character of
// a name beyond ASCII asks, two or three times a run (the non-ASCII stem row
// of docs/benchmarks.md).
inline bool keepsBytesInVariableName(char32_t c) {
  if (c < 0x80) return variableBytes[c] == static_cast<char>(c);
  if (c > lastInOneUnit) return false;  // notUtf8 too
  const std::uint64_t bit = std::uint64_t{1} << (c % identifierBlockSize);
  return (identifierBlocks[identifierBlockOf[c / identifierBlockSize]].inside & bit) != 0;
}

// Appends the name of the class variable after "embed_": the name as
// appendIdentifier gives it, with every code point that an identifier cannot hold, or that lies beyond
// U+FFFF, turned into one '_'.
// Dots become '_' by either rule, so a name of identifier characters and dots
// keeps the variable name that appendIdentifier gives it.
void appendVariableName(std::string& out, std::string_view name);

std::string variableNameOf(std::string_view name);

}  // namespace embedgen
