/*
 * Collects a Failure for every name in the catalogue's lists that codePageRefusal rejects under
 * the given code page, in list order, each naming the quoted name.
 */
#include "driver/driver.h"
#include "platform/platform.h"

namespace embedgen {

std::vector<Failure> codePageRefusals(unsigned codePage, const AssetCatalogue& catalogue) {
  std::vector<Failure> refused;
  // Under the UTF-8 code page no name is checked.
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
