#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "classgen/as3_names.h"
#include "refusal/refusal.h"
#include "util/ascii.h"
#include "util/sip_hash.h"

namespace embedgen {

namespace {

// ActionScript 3's reserved words, its future-reserved words, and "include",
// which compilers read as a directive: none of them can name a package. The
// compiler takes some of them today (default, native, to, include and most
// future-reserved words); refusing them keeps the classes working with the
// next compiler. The contextual words (each, get, set, namespace, dynamic,
// override, static) are identifiers wherever a package name stands.
constexpr std::string_view reservedWords[]{
    "as",        "break",      "case",      "catch",    "class",      "const",     "continue",     "default",
    "delete",    "do",         "else",      "extends",  "false",      "finally",   "for",          "function",
    "if",        "implements", "import",    "in",       "instanceof", "interface", "internal",     "is",
    "native",    "new",        "null",      "package",  "private",    "protected", "public",       "return",
    "super",     "switch",     "this",      "throw",    "to",         "true",      "try",          "typeof",
    "use",       "var",        "void",      "while",    "with",       "include",   "abstract",     "boolean",
    "byte",      "cast",       "char",      "debugger", "double",     "enum",      "export",       "final",
    "float",     "goto",       "intrinsic", "long",     "prototype",  "short",     "synchronized", "throws",
    "transient", "type",       "virtual",   "volatile"};

// What one byte of a name says about it, before any decoding: `kept` and
// `changed` are ASCII bytes that stay or change in the variable name.
enum class ByteSort : unsigned char { kept, changed, breaksLiteral, nonAscii };

// Looked up, not computed: every byte of hundreds of thousands of names passes
// here (the 200,000-entry rows of docs/benchmarks.md).
constexpr std::array<ByteSort, 256> byteSorts = [] {
  std::array<ByteSort, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool breaks = c == '"' || c == '\\' || c < 0x20 || c == 0x7f;
    const bool kept = c < 0x80 && variableBytes[static_cast<std::size_t>(c)] == c;
    table[static_cast<std::size_t>(c)] = breaks      ? ByteSort::breaksLiteral
                                         : c >= 0x80 ? ByteSort::nonAscii
                                         : kept      ? ByteSort::kept
                                                     : ByteSort::changed;
  }
  return table;
}();

constexpr std::string_view breaksLiteral =
    "a double quote, backslash or control character in the name would break its string literal";

// Why a code point beyond ASCII cannot stand in a string literal; empty if it can.
std::string_view characterProblem(char32_t c) {
  if (c == notUtf8) return "the name is not valid UTF-8, the text that the class file holds";
  if (c <= 0x9f) return breaksLiteral;
  if (c == 0x2028 || c == 0x2029) {
    return "a line or paragraph separator (U+2028, U+2029) in the name would end its string literal";
  }
  return {};
}

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  return std::equal(text.begin(), text.end(), ending.begin(),
                    [](char a, char b) { return asciiLower(a) == b; });
}

// The first reason why this one name cannot stand in the class, if any: a
// byte that breaks the literal wherever it stands, else the first fault of a
// character beyond ASCII.
// `keepsBytes`: whether its variable name is the name itself but for the dot
// before its extension (identifier characters of one UTF-16 unit, and a dot
// four from the end), told on the way as every character passes here once.
// Names beyond ASCII can keep their bytes too: a folder of them (the
// non-ASCII stem row of docs/benchmarks.md) then needs no table of variable
// names either.
std::optional<std::string> nameProblem(std::string_view name, AssetKind kind, bool& keepsBytes) {
  std::size_t changed = 0;  // ASCII bytes that change
  bool kept = true;         // every character beyond ASCII stays
  std::string_view beyondAscii;
  // Runs of kept ASCII bytes are passed over eight at a time (the ASCII stem row).
  for (std::size_t at = keptPrefix(name); at < name.size();) {
    const ByteSort sort = byteSorts[static_cast<unsigned char>(name[at])];
    if (sort == ByteSort::kept) {
      ++at;
      continue;
    }
    if (sort == ByteSort::changed) {
      ++changed;
      at += 1 + keptPrefix(name.substr(at + 1));
      continue;
    }
    if (sort == ByteSort::breaksLiteral) return std::string(breaksLiteral);
    const char32_t c = nextCodePoint(name, at);
    if (beyondAscii.empty()) beyondAscii = characterProblem(c);
    kept = kept && keepsBytesInVariableName(c);
  }
  if (!beyondAscii.empty()) return std::string(beyondAscii);
  keepsBytes = kept && changed == 1 && name.size() >= 5 && name[name.size() - 4] == '.';
  if (kind == AssetKind::pic && !endsWithIgnoringCase(name, ".png") && !endsWithIgnoringCase(name, ".jpg")) {
    return "a picture's name must end in .png or .jpg for the compiler to decode it";
  }
  return std::nullopt;
}

// Where a name stands in the catalogue; sorted as the checks walk it.
using NamePlace = std::pair<AssetKind, std::size_t>;

// Returns the places of the names refused, in catalogue order.
// `clashesPossible`: whether any name changes in its variable name other than
// at the dot before its extension. Two names that change only there differ
// somewhere else, where both keep their bytes: they cannot give one variable
// name. A folder of them alone (asset_0001234.png,
// character_walk_cycle_left_0001.png) needs no table of variable names, which
// cost a sixth of the 200,000-entry rows of docs/benchmarks.md in cache misses.
std::vector<NamePlace> checkEachName(const AssetCatalogue& catalogue, std::vector<Failure>& failures,
                                     bool& clashesPossible) {
  std::vector<NamePlace> refused;
  clashesPossible = false;
  for (AssetKind kind : allKinds) {
    const NameList& names = namesOf(catalogue, kind);
    for (std::size_t i = 0; i < nameCount(names); ++i) {
      const std::string_view name = nameAt(names, i);
      // A folder changed while it was listed may list a name twice, which the
      // class would then declare twice; the list is in order, so the second
      // follows the first.
      if (i > 0 && name == nameAt(names, i - 1)) {
        failures.push_back(
            {quoted(name), "listed twice, as the folder changed while it was listed: run embedgen again"});
        refused.emplace_back(kind, i);
        continue;
      }
      bool keepsBytes = false;
      if (auto problem = nameProblem(name, kind, keepsBytes)) {
        failures.push_back({quoted(name), *problem});
        refused.emplace_back(kind, i);
      }
      clashesPossible = clashesPossible || !keepsBytes;
    }
  }
  return refused;
}

// A seed that the names cannot predict: whoever chose them cannot make their
// hashes collide and turn the linear probing below into a quadratic crawl.
struct HashKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

HashKey randomHashKey() {
  std::random_device random;
  const auto next = [&random] { return (std::uint64_t{random()} << 32) ^ random(); };
  return {next(), next()};
}

// Eight bytes at a time, the first in the lowest bits, as variableNameHash
// packs them: a variable name hashes alike whichever way it was reached.
std::uint64_t hashBytes(const HashKey& key, std::string_view bytes) {
  SipHash hash = sipHashStart(key.k0, key.k1);
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    sipAddWord<1>(hash, word, 8);
  }
  std::uint64_t word = 0;
  for (std::size_t i = at; i < bytes.size(); ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * (i - at));
  }
  sipAddWord<1>(hash, word, static_cast<unsigned>(bytes.size() - at));
  return sipFinish<1, 3>(hash);
}

// SipHash-1-3 over the bytes of variableNameOf(name); an ASCII name is hashed
// a word at a time through the byte table, without building its variable name.
// Others are built in `scratch`, one buffer for all of them, and hashed a
// word at a time: a string of its own for each, hashed a byte at a time, cost
// a third of the clash check on a folder of names beyond ASCII (the non-ASCII
// stem row of docs/benchmarks.md with one name that changes).
std::uint64_t variableNameHash(const HashKey& key, std::string_view name, std::string& scratch) {
  SipHash hash = sipHashStart(key.k0, key.k1);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char replaced = variableByteOf(name[i]);
    if (replaced == 0) {
      scratch.clear();
      appendVariableName(scratch, name);
      return hashBytes(key, scratch);
    }
    word |= std::uint64_t{static_cast<unsigned char>(replaced)} << (8 * (i % 8));
    if (i % 8 == 7) {
      sipAddWord<1>(hash, word, 8);
      word = 0;
    }
  }
  sipAddWord<1>(hash, word, static_cast<unsigned>(name.size() % 8));
  return sipFinish<1, 3>(hash);
}

bool sameVariableName(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const char x = variableByteOf(a[i]);
    const char y = variableByteOf(b[i]);
    if (x == 0 || y == 0) return variableNameOf(a) == variableNameOf(b);
    if (x != y) return false;
  }
  return a.size() == b.size();
}

// Open addressing over the variable names' hashes: one pass finds every clash
// among hundreds of thousands of names without building a variable name for
// any ASCII one. Serves the 200,000-entry rows of docs/benchmarks.md.
// Slots are small on purpose: on large folders, memory touched for the first
// time costs more than the work done in it.
struct Slot {
  std::uint32_t tag = 0;  // high bits of the hash
  std::uint32_t ref = 0;  // 0: free; otherwise 1 + the kind in the top bits and the position below
};

constexpr unsigned kindShift = 29;

std::uint32_t refOf(AssetKind kind, std::size_t position) {
  return 1 + ((static_cast<std::uint32_t>(kind) << kindShift) | static_cast<std::uint32_t>(position));
}

std::string_view nameOf(const AssetCatalogue& catalogue, std::uint32_t ref) {
  const std::uint32_t bits = ref - 1;
  return nameAt(namesOf(catalogue, static_cast<AssetKind>(bits >> kindShift)),
                bits & ((1u << kindShift) - 1));
}

// The names that share a variable name with an earlier one, grouped by that
// first name. A name already refused is left out: renaming it for its own
// fault may end the clash, and one error line per fault is enough.
std::vector<std::vector<std::string_view>> clashGroups(const AssetCatalogue& catalogue, std::size_t count,
                                                       const std::vector<NamePlace>& refused) {
  std::vector<Slot> slots(std::bit_ceil(count + count / 2 + 1));
  const std::size_t mask = slots.size() - 1;
  const HashKey key = randomHashKey();
  std::vector<std::vector<std::string_view>> groups;
  std::unordered_map<std::size_t, std::size_t> groupOfSlot;  // only slots that clash
  std::string scratch;
  for (AssetKind kind : allKinds) {
    const NameList& names = namesOf(catalogue, kind);
    for (std::size_t position = 0; position < nameCount(names); ++position) {
      if (!refused.empty() && std::binary_search(refused.begin(), refused.end(), NamePlace{kind, position})) {
        continue;
      }
      const std::string_view name = nameAt(names, position);
      const std::uint64_t hash = variableNameHash(key, name, scratch);
      const auto tag = static_cast<std::uint32_t>(hash >> 32);
      std::size_t i = hash & mask;
      while (slots[i].ref != 0 &&
             !(slots[i].tag == tag && sameVariableName(nameOf(catalogue, slots[i].ref), name))) {
        i = (i + 1) & mask;
      }
      if (slots[i].ref == 0) {
        slots[i] = {tag, refOf(kind, position)};
        continue;
      }
      const auto [group, fresh] = groupOfSlot.try_emplace(i, groups.size());
      if (fresh) groups.push_back({nameOf(catalogue, slots[i].ref)});
      groups[group->second].push_back(name);
    }
  }
  return groups;
}

void checkClashes(const AssetCatalogue& catalogue, const std::vector<NamePlace>& refused, bool possible,
                  std::vector<Failure>& failures) {
  std::size_t count = 0;
  for (AssetKind kind : allKinds) count += nameCount(namesOf(catalogue, kind));
  if (count >= (std::size_t{1} << kindShift)) {
    failures.push_back({"folder", "more asset files than a class can hold"});
    return;
  }
  if (!possible) return;
  for (const auto& group : clashGroups(catalogue, count, refused)) {
    std::string what = quoted(group.front());
    for (auto other = group.begin() + 1; other != group.end(); ++other) what += " and " + quoted(*other);
    const bool two = group.size() == 2;
    failures.push_back({what, std::string(two ? "both" : "all") + " give the variable name embed_" +
                                  variableNameOf(group.front()) +
                                  (two ? ": rename one" : ": rename all but one")});
  }
}

constexpr std::string_view identifierHint = "letters, digits, _ and $";

// Why one name of a package cannot stand in the class's package line, if it cannot.
std::optional<std::string> packageNameProblem(std::string_view name) {
  if (!isIdentifier(name)) {
    return "package name " + std::string(name) + " is not an identifier: rename it to " +
           std::string(identifierHint) + ", no digit first, or move the asset folder into a folder so named";
  }
  if (std::find(std::begin(reservedWords), std::end(reservedWords), name) != std::end(reservedWords)) {
    return "package name " + std::string(name) +
           " is a reserved word: rename it, or move the asset folder into another folder";
  }
  return std::nullopt;
}

// Why the whole package would break the class in a game, if it would. Where a
// package's name reads as an expression of the class text, or of the game's
// call of initData, the compiler takes the expression for the package: the
// loader's parameter gfx is hidden (gfx.addPic then fails at run time), a call
// gfx.addPic is refused as a package used as a value, and so is the game's
// xForest.initData under a package xForest or xForest.initData. Other names of
// the text (gfxLoad, Class, embed_ names) and gfx or the class's name as one
// name of several were tried in a game and stay what they are.
std::optional<std::string> wholePackageProblem(const std::string& package, const std::string& className) {
  if (package == "gfx") {
    return "package gfx would hide the parameter gfx of initData, and the game would stop at run time: "
           "rename it, for example to graphics";
  }
  if (package == className || package == className + ".initData") {
    return "package " + package + " would be taken for the game's call " + className +
           ".initData, which the compiler then refuses: rename it or the asset folder";
  }
  for (std::string_view call : {"addPic", "addSprite", "addAnim", "addCreature"}) {
    if (package == "gfx." + std::string(call)) {
      std::string problem = "package " + package;
      problem += " would be taken for the call " + package +
                 " in initData, which the compiler then refuses: rename it";
      return problem;
    }
  }
  return std::nullopt;
}

void checkClassNames(const ClassNames& names, std::vector<Failure>& failures) {
  if (!isIdentifier(names.className)) {
    failures.push_back({"folder " + quoted(names.dirName),
                        "class name " + names.className + " is not an identifier: rename the folder to " +
                            std::string(identifierHint)});
  }
  // Without a source root the package is the parent folder's one name.
  const std::string package = names.package ? *names.package : names.parentName;
  if (package.empty() || (!names.package && package == "src")) return;
  const std::string what = names.package ? "package " + quoted(package) : "parent folder " + quoted(package);
  std::string_view rest = package;
  for (bool more = true; more;) {
    const std::size_t dot = rest.find('.');
    more = dot != std::string_view::npos;
    if (auto problem = packageNameProblem(rest.substr(0, dot))) failures.push_back({what, *problem});
    if (more) rest.remove_prefix(dot + 1);
  }
  if (auto problem = wholePackageProblem(package, names.className)) failures.push_back({what, *problem});
}

}  // namespace

std::vector<Failure> checkNames(const AssetCatalogue& catalogue, const ClassNames& names) {
  std::vector<Failure> failures;
  bool clashesPossible = false;
  const std::vector<NamePlace> refused = checkEachName(catalogue, failures, clashesPossible);
  checkClashes(catalogue, refused, clashesPossible, failures);
  checkClassNames(names, failures);
  return failures;
}

}  // namespace embedgen
