#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "classgen/classgen.h"

// The library's name and class functions in the forms tests state their cases
// in: a list from literals, one name at a time, the whole text in a string.
// Each is made of the functions a run calls, so that it says what a run does.
namespace embedgen::test {

inline NameList nameListOf(std::initializer_list<std::string_view> names) {
  NameList list;
  for (std::string_view name : names) appendName(list, name);
  return list;
}

inline NameList nameListOf(const std::vector<std::string>& names) {
  NameList list;
  for (const std::string& name : names) appendName(list, name);
  return list;
}

inline std::vector<std::string> namesIn(const NameList& list) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < nameCount(list); ++i) names.emplace_back(nameAt(list, i));
  return names;
}

// Sorted as a scan sorts the lists of its catalogue.
inline void sortNames(NameList& list) {
  AssetCatalogue catalogue;
  catalogue.lists[0] = std::move(list);
  sortCatalogue(catalogue);
  list = std::move(catalogue.lists[0]);
}

inline std::vector<std::string> sorted(const std::vector<std::string>& names) {
  NameList list = nameListOf(names);
  sortNames(list);
  return namesIn(list);
}

// The names put where nameOrder says they go, as the refused entries are.
inline std::vector<std::string> inPositionOrder(const std::vector<std::string>& names) {
  std::vector<std::string> placed;
  for (std::size_t position : nameOrder(nameListOf(names))) placed.push_back(names[position]);
  return placed;
}

// The order that comparing two names at a time gives: what the sort must match.
inline std::vector<std::string> comparedOneByOne(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return inNameOrder(a, b); });
  return names;
}

inline std::string identifierOf(std::string_view name) {
  std::string identifier;
  appendIdentifier(identifier, name);
  return identifier;
}

inline std::optional<AssetKind> kindOf(std::string_view name) { return kindOfExtension(extensionOf(name)); }

inline std::string classText(const AssetCatalogue& catalogue, const ClassNames& names) {
  std::string text;
  emitClassText(catalogue, names, [&text](std::string_view chunk) {
    text += chunk;
    return true;
  });
  return text;
}

}  // namespace embedgen::test
