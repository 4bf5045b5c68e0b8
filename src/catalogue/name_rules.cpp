/*
 * Keeps names in a NameList as one byte buffer plus a list of end offsets, so each name runs from
 * the previous name's end to its own. appendName grows both lists and nameAt reads them back. Also
 * picks a catalogue's list for each asset kind, takes a name's last three letters as its
 * extension, maps that to a kind, and writes names with inner dots turned to underscores.
 */
#include <cstring>

#include "catalogue/catalogue.h"
#include "util/ascii.h"

namespace embedgen {

std::size_t nameCount(const NameList& list) { return list.ends.size; }

std::string_view nameAt(const NameList& list, std::size_t index) {
  const std::size_t* const ends = list.ends.block.get();
  // The index must be below nameCount. After "ab" and "cde", ends is {2, 5}, so index 1 begins at
  // 2 and runs 3 bytes.
  const std::size_t begin = index == 0 ? 0 : ends[index - 1];
  return std::string_view(list.bytes.block.get() + begin, ends[index] - begin);
}

void appendName(NameList& list, std::string_view name) {
  append(list.bytes, name.data(), name.size());
  append(list.ends, &list.bytes.size, 1);
}

NameList& namesOf(AssetCatalogue& catalogue, AssetKind kind) {
  return catalogue.lists[static_cast<std::size_t>(kind)];
}

const NameList& namesOf(const AssetCatalogue& catalogue, AssetKind kind) {
  return catalogue.lists[static_cast<std::size_t>(kind)];
}

std::string extensionOf(std::string_view name) {
  // Names of four bytes or fewer give "nope", which kindOfExtension maps to no kind; "a.png" gives
  // "png".
  if (name.size() <= 4) return "nope";
  std::string extension(name.substr(name.size() - 3));
  for (char& c : extension) c = asciiLower(c);
  return extension;
}

void appendIdentifier(std::string& out, std::string_view name) {
  const std::size_t start = out.size();
  out += name;
  if (name.empty()) return;
  // The final character is left alone on purpose: "abc." stays "abc.".
  char* const last = out.data() + out.size() - 1;
  for (char* dot = out.data() + start;
       (dot = static_cast<char*>(std::memchr(dot, '.', static_cast<std::size_t>(last - dot)))) != nullptr;) {
    *dot++ = '_';
  }
}

std::optional<AssetKind> kindOfExtension(std::string_view extension) {
  if (extension == "png" || extension == "jpg") return AssetKind::pic;
  if (extension == "xms") return AssetKind::sprite;
  if (extension == "xma") return AssetKind::anim;
  if (extension == "anm") return AssetKind::creature;
  return std::nullopt;
}

}  // namespace embedgen
