// Fuzzes the name rules and the name checks with arbitrary bytes.
//
// Input: one byte choosing the mode, then the text. Mode 0-3: the text is a
// file name catalogued under that kind. Mode 4: the text is the folder's path.
// Whatever the bytes, the rules must hold and any class that the checks accept
// must keep every name inside its place: no quote beyond the template's own,
// no backslash, no control byte but line feeds; it must be UTF-8 throughout,
// and every variable name an identifier. The decoder must find UTF-8 in the
// text where Unicode's table of well-formed sequences does, and nowhere else.
// A path that passes the split check must give a parent name, and on POSIX no
// backslash in either name. The text cut at '/' and NUL, which no file name
// holds, is a folder's names: sorted, they must come in the order of
// inNameOrder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "classgen/as3_names.h"
#include "classgen/classgen.h"
#include "driver/driver.h"
#include "refusal/refusal.h"
#include "support/names.h"
#include "util/utf8.h"

namespace {

using namespace embedgen;
using test::classText;
using test::identifierOf;
using test::sortNames;

void require(bool condition) {
  if (!condition) std::abort();
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void checkRules(const std::string& name) {
  const std::string extension = extensionOf(name);
  if (name.size() <= 4) {
    require(extension == "nope");
  } else {
    require(extension.size() == 3);
    for (std::size_t i = 0; i < 3; ++i) require(extension[i] == asciiLower(name[name.size() - 3 + i]));
  }
  const std::string identifier = identifierOf(name);
  require(identifier.size() == name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool last = i + 1 == name.size();
    require(identifier[i] == (name[i] == '.' && !last ? '_' : name[i]));
  }
}

// Unicode's table of well-formed UTF-8, stated apart from the decoder under
// test: for each range of lead bytes, the range of the byte after it and the
// sequence's length. What it leaves out are overlong forms, surrogates and
// code points past U+10FFFF.
struct Utf8Row {
  unsigned char leadFirst, leadLast, nextFirst, nextLast;
  std::size_t length;
};

constexpr Utf8Row utf8Rows[] = {
    {0x00, 0x7F, 0x00, 0x00, 1}, {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
    {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

bool isUtf8(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Row* row = std::find_if(std::begin(utf8Rows), std::end(utf8Rows), [&](const Utf8Row& r) {
      return byte(at) >= r.leadFirst && byte(at) <= r.leadLast;
    });
    if (row == std::end(utf8Rows) || text.size() - at < row->length) return false;
    if (row->length > 1 && (byte(at + 1) < row->nextFirst || byte(at + 1) > row->nextLast)) return false;
    for (std::size_t i = 2; i < row->length; ++i) {
      if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return false;
    }
    at += row->length;
  }
  return true;
}

bool decodesWhole(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (nextCodePoint(text, at) == notUtf8) return false;
  }
  return true;
}

// The quotes that the templates themselves hold for one asset of any kind:
// a picture's source and key, or another kind's source and MIME type.
constexpr std::size_t quotesPerAsset = 4;

void checkAcceptedText(const AssetCatalogue& catalogue, const ClassNames& names, std::size_t quotes) {
  if (!checkNames(catalogue, names).empty()) return;
  const std::string text = classText(catalogue, names);
  require(static_cast<std::size_t>(std::count(text.begin(), text.end(), '"')) == quotes);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte != '\\' && (byte >= 0x20 || byte == '\n') && byte != 0x7f);
  }
  require(isUtf8(text));
  for (const NameList& list : catalogue.lists) {
    for (std::size_t i = 0; i < nameCount(list); ++i)
      require(isIdentifier("x" + variableNameOf(nameAt(list, i))));
  }
}

void checkOrder(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != '/' && text[at] != '\0') continue;
    names.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  NameList list;
  for (const std::string& name : names) appendName(list, name);
  sortNames(list);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return inNameOrder(a, b); });
  for (std::size_t i = 0; i < names.size(); ++i) require(nameAt(list, i) == names[i]);
}

void checkSplit(const std::string& workDir) {
  if (splitProblem(workDir, PathStyle::posix)) return;
  const PathSplit split = splitWorkDir(workDir);
  require(!split.parentName.empty());
  require((split.parentName + split.dirName).find('\\') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  require(decodesWhole(text) == isUtf8(text));
  checkRules(text);
  checkOrder(text);
  if (data[0] % 5 == 4) {
    checkSplit(text);
    const PathSplit split = splitWorkDir(text);
    checkAcceptedText({}, {split.dirName, split.parentName, classNameOf(split.dirName)}, 0);
    return 0;
  }
  const auto kind = static_cast<AssetKind>(data[0] % 5);
  AssetCatalogue catalogue;
  appendName(namesOf(catalogue, kind), text);
  checkAcceptedText(catalogue, {"forest", "world", "xForest"}, quotesPerAsset);
  return 0;
}
