#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/upcase_table.h"
#include "classgen/as3_names.h"

namespace embedgen {

namespace {

char16_t upcaseUnit(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
  const auto* run = std::upper_bound(std::begin(upcaseRuns), std::end(upcaseRuns), unit,
                                     [](char16_t c, const UpcaseRun& r) { return c < r.first; });
  if (run == std::begin(upcaseRuns)) return unit;
  --run;
  if (unit > run->last || (unit - run->first) % run->step != 0) return unit;
  return static_cast<char16_t>(unit + run->delta);
}

// A unit as UTF-8 spells a code point of its value, surrogates included:
// comparing these bytes compares the units, and an ASCII unit stays one byte.
void appendUnit(std::string& key, char16_t unit) {
  if (unit < 0x80) {
    key += static_cast<char>(unit);
  } else if (unit < 0x800) {
    key += static_cast<char>(0xC0 | (unit >> 6));
    key += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    key += static_cast<char>(0xE0 | (unit >> 12));
    key += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    key += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// The name's UTF-16 units, upcased or not, in the form of appendUnit. The
// units beyond the BMP are not upcased: Windows compares surrogates as they
// are. A byte that is no UTF-8 (such names are refused later, but must sort
// alike everywhere) stands for the lone surrogate U+DC80 to U+DCFF.
void appendKey(std::string& key, std::string_view name, bool upcase) {
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {
      key += static_cast<char>(upcase && byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte);
      ++at;
      continue;
    }
    const char32_t c = nextCodePoint(name, at);
    if (c == notUtf8) {
      appendUnit(key, static_cast<char16_t>(0xDC00 + byte));
    } else if (c > 0xFFFF) {
      appendUnit(key, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      appendUnit(key, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      const auto unit = static_cast<char16_t>(c);
      appendUnit(key, upcase ? upcaseUnit(unit) : unit);
    }
  }
}

std::string keyOf(std::string_view name, bool upcase) {
  std::string key;
  appendKey(key, name, upcase);
  return key;
}

// Names equal but for case, which a case-sensitive system can hold side by
// side, go by their plain units, then, should those be equal too, by bytes.
bool tieBefore(std::string_view a, std::string_view b) {
  const int units = keyOf(a, false).compare(keyOf(b, false));
  return units != 0 ? units < 0 : a < b;
}

// A name's upcased key, made once, and where the name stands in its list.
struct SortEntry {
  const unsigned char* key;
  std::uint32_t size;
  std::uint32_t name;
};

// Keys hold no 0 byte (no name holds a NUL): 0 marks a key's end.
unsigned byteAt(const SortEntry& entry, std::size_t depth) {
  return depth < entry.size ? entry.key[depth] : 0;
}

struct Sorting {
  const NameList& names;
  std::vector<SortEntry>& entries;
  std::vector<SortEntry> scratch;
};

// Keys that share their first `depth` bytes, by what follows.
bool entryBefore(const Sorting& sorting, const SortEntry& a, const SortEntry& b, std::size_t depth) {
  const std::size_t common = std::min(a.size, b.size) - depth;
  const int bytes = std::memcmp(a.key + depth, b.key + depth, common);
  if (bytes != 0) return bytes < 0;
  if (a.size != b.size) return a.size < b.size;
  return tieBefore(nameAt(sorting.names, a.name), nameAt(sorting.names, b.name));
}

// Entries whose keys are equal: names equal but for case.
void sortTies(const Sorting& sorting, std::vector<SortEntry>::iterator first,
              std::vector<SortEntry>::iterator last) {
  std::sort(first, last, [&](const SortEntry& a, const SortEntry& b) {
    return tieBefore(nameAt(sorting.names, a.name), nameAt(sorting.names, b.name));
  });
}

// Entries [begin, end) whose keys share their first `depth` bytes.
struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t depth;
};

constexpr std::size_t smallRange = 32;

// Sorts one range by the byte at its depth and leaves the buckets that need
// more in `todo`. No key byte before the depth is read again: at 200,000
// names of one kind that share most of their length (the rows of
// docs/benchmarks.md), comparisons would re-read the prefix every time.
void sortRange(Sorting& sorting, Range range, std::vector<Range>& todo) {
  const auto first = sorting.entries.begin() + static_cast<std::ptrdiff_t>(range.begin);
  const auto last = sorting.entries.begin() + static_cast<std::ptrdiff_t>(range.end);
  const std::size_t count = range.end - range.begin;
  if (count < smallRange) {
    std::sort(first, last, [&](const SortEntry& a, const SortEntry& b) {
      return entryBefore(sorting, a, b, range.depth);
    });
    return;
  }
  std::array<std::size_t, 257> starts{};
  for (auto entry = first; entry != last; ++entry) ++starts[byteAt(*entry, range.depth) + 1];
  const unsigned firstByte = byteAt(*first, range.depth);
  if (starts[firstByte + 1] == count) {  // one bucket: only the depth moves on
    if (firstByte != 0) {
      todo.push_back({range.begin, range.end, range.depth + 1});
    } else {
      sortTies(sorting, first, last);
    }
    return;
  }
  for (std::size_t byte = 1; byte < starts.size(); ++byte) starts[byte] += starts[byte - 1];
  std::array<std::size_t, 256> next{};
  std::copy(starts.begin(), starts.end() - 1, next.begin());
  for (auto entry = first; entry != last; ++entry) {
    sorting.scratch[range.begin + next[byteAt(*entry, range.depth)]++] = *entry;
  }
  std::copy(sorting.scratch.begin() + static_cast<std::ptrdiff_t>(range.begin),
            sorting.scratch.begin() + static_cast<std::ptrdiff_t>(range.end), first);
  sortTies(sorting, first, first + static_cast<std::ptrdiff_t>(starts[1]));
  for (std::size_t byte = 1; byte < 256; ++byte) {
    if (starts[byte + 1] - starts[byte] > 1) {
      todo.push_back({range.begin + starts[byte], range.begin + starts[byte + 1], range.depth + 1});
    }
  }
}

}  // namespace

bool inNameOrder(std::string_view a, std::string_view b) {
  const int upcased = keyOf(a, true).compare(keyOf(b, true));
  return upcased != 0 ? upcased < 0 : tieBefore(a, b);
}

void sortNames(NameList& list) {
  const std::size_t count = nameCount(list);
  if (count < 2) return;
  std::string keys;
  keys.reserve(list.bytes.size());
  std::vector<SortEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t before = keys.size();
    appendKey(keys, nameAt(list, i), true);
    entries[i] = {nullptr, static_cast<std::uint32_t>(keys.size() - before), static_cast<std::uint32_t>(i)};
  }
  const auto* key = reinterpret_cast<const unsigned char*>(keys.data());
  for (SortEntry& entry : entries) {
    entry.key = key;
    key += entry.size;
  }
  Sorting sorting{list, entries, std::vector<SortEntry>(count)};
  std::vector<Range> todo{{0, count, 0}};
  while (!todo.empty()) {
    const Range range = todo.back();
    todo.pop_back();
    sortRange(sorting, range, todo);
  }
  NameList sorted;
  sorted.bytes.reserve(list.bytes.size());
  sorted.ends.reserve(count);
  for (const SortEntry& entry : entries) appendName(sorted, nameAt(list, entry.name));
  list = std::move(sorted);
}

}  // namespace embedgen
