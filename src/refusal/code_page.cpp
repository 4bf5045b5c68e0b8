/*
 * Refuses names beyond ASCII while the narrow code page is not UTF-8. It gives one failure for
 * each such name across every list of the catalogue, and none at all under UTF-8.
 */
#include <algorithm>

#include "platform/platform.h"
#include "refusal/refusal.h"

namespace embedgen {

std::optional<Failure> codePageRefusal(unsigned codePage, const std::string& what, std::string_view text) {
  if (codePage == utf8CodePage) return std::nullopt;
  // Any byte from 0x80 up makes the text non-ASCII: for "café" in UTF-8 the byte 0xC3 does, and
  // any code page other than UTF-8 then refuses it.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::nullopt;
  return Failure{what,
                 "names beyond ASCII need Windows 10 version 1903 or later, which runs embedgen in "
                 "UTF-8 (this system gives it code page " +
                     std::to_string(codePage) + ")"};
}

std::vector<Failure> codePageRefusals(unsigned codePage, const AssetCatalogue& catalogue) {
  std::vector<Failure> refused;
  if (codePage == utf8CodePage) return refused;
  for (const NameList& names : catalogue.lists) {
    for (std::size_t i = 0; i < nameCount(names); ++i) {
      const std::string_view name = nameAt(names, i);
      if (auto failure = codePageRefusal(codePage, quoted(name), name)) {
        refused.push_back(*failure);
      }
    }
  }
  return refused;
}

}  // namespace embedgen
