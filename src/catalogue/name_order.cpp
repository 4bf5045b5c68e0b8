#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/upcase_table.h"
#include "util/utf8.h"

namespace embedgen {

namespace {

// What a unit beyond ASCII gains when upcased, modulo 2^16: 0 when it stays.
std::uint16_t upcaseGain(char16_t unit) {
  return upcaseBlocks[upcaseBlockOf[unit / upcaseBlockSize]][unit % upcaseBlockSize];
}

// A unit as UTF-8 spells a code point of its value, surrogates included:
// comparing these bytes compares the units, and an ASCII unit stays one byte.
unsigned char* writeUnit(unsigned char* out, char16_t unit) {
  if (unit < 0x80) {
    *out++ = static_cast<unsigned char>(unit);
  } else if (unit < 0x800) {
    *out++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
    *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
  } else {
    *out++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
  }
  return out;
}

// A name's key is its UTF-16 units upcased, in the form of writeUnit. Most
// characters are their own key: ASCII (which the sort upcases as it reads)
// and the BMP's characters that stay when upcased. A key is built by copying
// runs of them whole and writing only the characters between them, and a
// name of them alone is read where it is (the non-ASCII stem row of
// docs/benchmarks.md). Where the first character at or after `at` that is not
// its own key starts; the name's size if there is none.
std::size_t nextOwnKeyEnd(std::string_view name, std::size_t at) {
  while (at < name.size()) {
    if (static_cast<unsigned char>(name[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t begin = at;
    const char32_t c = nextCodePoint(name, at);
    if (c > 0xFFFF || upcaseGain(static_cast<char16_t>(c)) != 0) return begin;  // notUtf8 too
  }
  return name.size();
}

// The key units of the character at name[at], which is not its own key,
// moving at past it. The units beyond the BMP are not upcased: Windows
// compares surrogates as they are. A byte that is no UTF-8 (such names are
// refused later, but must sort alike everywhere) stands for the lone surrogate
// U+DC80 to U+DCFF.
unsigned char* writeKeyOfCharacter(unsigned char* out, std::string_view name, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(name[at]);
  const char32_t c = nextCodePoint(name, at);
  if (c == notUtf8) return writeUnit(out, static_cast<char16_t>(0xDC00 + byte));
  if (c > 0xFFFF) {
    out = writeUnit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    return writeUnit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
  const auto unit = static_cast<char16_t>(c);
  return writeUnit(out, static_cast<char16_t>(unit + upcaseGain(unit)));
}

// A key takes at most three bytes for each byte of its name: a byte that is
// no UTF-8 becomes a surrogate of three.
constexpr std::size_t keyBytesPerNameByte = 3;

// Writes the key of the name from its byte `from` on, which starts a
// character that is not its own key, and returns the key's end. ASCII letters
// keep their case.
unsigned char* writeKeyFrom(unsigned char* out, std::string_view name, std::size_t from) {
  while (from < name.size()) {
    out = writeKeyOfCharacter(out, name, from);
    const std::size_t end = nextOwnKeyEnd(name, from);
    std::memcpy(out, name.data() + from, end - from);
    out += end - from;
    from = end;
  }
  return out;
}

// The name's whole key, ASCII upcased, for a comparison of two names.
std::string keyOf(std::string_view name) {
  std::string key(name.size() * keyBytesPerNameByte, '\0');
  auto* const out = reinterpret_cast<unsigned char*>(key.data());
  const std::size_t own = nextOwnKeyEnd(name, 0);
  std::memcpy(out, name.data(), own);
  key.resize(static_cast<std::size_t>(writeKeyFrom(out + own, name, own) - out));
  for (char& c : key) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  return key;
}

// Names equal but for case, which a case-sensitive system can hold side by
// side, go by their plain units. Their bytes give that order without a key
// built on every comparison, which a folder of such names would pay for over
// and over: with equal upcased keys, the names hold surrogates, and bytes that
// are no UTF-8, at the same places and alike, so the first unit that differs is
// in the BMP in both, starts at the same byte, and UTF-8 orders as code points.
bool tieBefore(std::string_view a, std::string_view b) { return a < b; }

// The sixteen key bytes that the sort looks at now, where the name's upcased
// key is, and where the name stands in its list. Sixteen bytes take most
// names whole: the key is read once, in listing order, and not again in the
// sort's order, in which each read would miss the cache.
struct SortEntry {
  std::uint64_t high;  // key bytes [depth, depth + 8), as chunkAt gives them
  std::uint64_t low;   // key bytes [depth + 8, depth + 16)
  const unsigned char* key;
  std::uint32_t size;
  std::uint32_t name;
};

constexpr std::uint64_t everyByte(unsigned char byte) { return 0x0101010101010101u * byte; }

// Eight bytes with their ASCII letters upcased, every other byte as it is:
// 0x20 off each byte from 'a' to 'z', found without a branch.
std::uint64_t upcaseAscii(std::uint64_t bytes) {
  const std::uint64_t high = everyByte(0x80);
  const std::uint64_t atLeastA = (bytes | high) - everyByte('a');
  const std::uint64_t beyondZ = (bytes | high) - everyByte('z' + 1);
  const std::uint64_t letters = atLeastA & ~beyondZ & ~bytes & high;
  return bytes - (letters >> 2);
}

// The bytes [depth, depth + 8) as a big-endian number, 0 past the end.
std::uint64_t bytesAt(const unsigned char* key, std::size_t size, std::size_t depth) {
  std::uint64_t chunk = 0;
  if (depth + 8 <= size) {
    std::memcpy(&chunk, key + depth, 8);
    if constexpr (std::endian::native == std::endian::little) chunk = __builtin_bswap64(chunk);
  } else {
    for (std::size_t i = depth; i < depth + 8; ++i) chunk = chunk << 8 | (i < size ? key[i] : 0u);
  }
  return chunk;
}

// The key bytes [depth, depth + 8) as a big-endian number, 0 past the end.
// An ASCII name is its own key, upcased here, so that no key is built for it:
// each of its bytes is upcased once, as the sort reads it. So are the names
// beyond ASCII that are their own keys, and the ASCII letters of keys built.
// Keys hold no 0 byte (no name holds a NUL), so a 0 byte in a chunk marks the
// key's end, and a shorter key, a prefix of a longer one, comes first.
std::uint64_t chunkOf(const unsigned char* key, std::size_t size, std::size_t depth) {
  return upcaseAscii(bytesAt(key, size, depth));
}

std::uint64_t chunkAt(const SortEntry& entry, std::size_t depth) {
  return chunkOf(entry.key, entry.size, depth);
}

bool isAscii(std::string_view name) {
  std::uint64_t bits = 0;
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, 8);
    bits |= word;
  }
  for (; at < name.size(); ++at) bits |= static_cast<unsigned char>(name[at]);
  return (bits & everyByte(0x80)) == 0;
}

using Entries = std::vector<SortEntry>::iterator;

// Entries [first, last) whose keys share their first `depth` bytes.
struct Range {
  Entries first;
  Entries last;
  std::size_t depth;
};

bool chunksBefore(const SortEntry& a, const SortEntry& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

bool sameChunks(const SortEntry& a, const SortEntry& b) { return a.high == b.high && a.low == b.low; }

// How many bytes from `depth` on every key of the run shares with the first,
// as they stand: a lower bound of what their upcased keys share. Names with a
// long shared stem (the ASCII and non-ASCII stem rows of docs/benchmarks.md)
// are then read once, in one pass that memcmp does in wide steps, instead of
// sixteen bytes a pass and a cache miss a name each pass.
std::size_t sharedBeyond(Entries first, Entries last, std::size_t depth) {
  std::size_t shared = first->size - std::min<std::size_t>(first->size, depth);
  for (Entries entry = first + 1; entry != last && shared > 0; ++entry) {
    const std::size_t size =
        std::min<std::size_t>(shared, entry->size - std::min<std::size_t>(entry->size, depth));
    const unsigned char* const a = first->key + depth;
    const unsigned char* const b = entry->key + depth;
    shared = std::memcmp(a, b, size) == 0 ? size
                                          : static_cast<std::size_t>(std::mismatch(a, a + size, b).first - a);
  }
  return shared;
}

// Sorts a range by the next sixteen bytes of its keys, which are read once,
// and leaves the runs that share them in `todo`. No key byte before the depth is
// read again: at 200,000 names of one kind that share most of their length
// (the rows of docs/benchmarks.md), comparisons would re-read the prefix
// every time.
void sortRange(const NameList& names, Range range, std::vector<Range>& todo) {
  for (Entries entry = range.first; entry != range.last; ++entry) {
    entry->high = chunkAt(*entry, range.depth);
    entry->low = chunkAt(*entry, range.depth + 8);
  }
  // A listing often comes in order already: NTFS keeps a folder in it, and
  // tmpfs lists the files of a folder filled in order newest first (the
  // 200,000 row of docs/benchmarks.md). Names of one kind also often share
  // their first sixteen bytes or more. A shuffled listing stops both looks at
  // its first pair.
  const auto from = std::make_reverse_iterator(range.last);
  const auto to = std::make_reverse_iterator(range.first);
  if (std::is_sorted(from, to, chunksBefore)) {
    std::reverse(range.first, range.last);
  } else if (!std::is_sorted(range.first, range.last, chunksBefore)) {
    std::sort(range.first, range.last, chunksBefore);
  }
  for (Entries run = range.first; run != range.last;) {
    const Entries runEnd =
        std::find_if(run + 1, range.last, [&](const SortEntry& e) { return !sameChunks(e, *run); });
    if (runEnd - run > 1) {
      if ((run->low & 0xFF) != 0) {
        const std::size_t depth = range.depth + 16;
        todo.push_back({run, runEnd, depth + sharedBeyond(run, runEnd, depth)});
      } else {
        // Equal keys: names equal but for case.
        std::sort(run, runEnd, [&](const SortEntry& a, const SortEntry& b) {
          return tieBefore(nameAt(names, a.name), nameAt(names, b.name));
        });
      }
    }
    run = runEnd;
  }
}

// What sorting one list after another reuses: on a large folder, memory
// touched for the first time costs more than the sort itself.
struct SortBuffers {
  std::vector<SortEntry> entries;
  GrowingArray<char> keys;   // of the names that are not their own keys
  GrowingArray<char> bytes;  // the names in order, until they replace the list's
  std::vector<Range> todo;
};

void makeEntries(const NameList& list, SortBuffers& buffers) {
  const std::size_t count = nameCount(list);
  buffers.entries.assign(count, {});
  buffers.keys.size = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = nameAt(list, i);
    SortEntry& entry = buffers.entries[i];
    entry.name = static_cast<std::uint32_t>(i);
    // A name that is its own key is read where it is: no copy of it is made.
    const std::size_t own = isAscii(name) ? name.size() : nextOwnKeyEnd(name, 0);
    if (own == name.size()) {
      entry.key = reinterpret_cast<const unsigned char*>(name.data());
      entry.size = static_cast<std::uint32_t>(name.size());
      continue;
    }
    reserveFor(buffers.keys, name.size() * keyBytesPerNameByte);
    auto* const start = reinterpret_cast<unsigned char*>(buffers.keys.block.get()) + buffers.keys.size;
    std::memcpy(start, name.data(), own);
    unsigned char* const end = writeKeyFrom(start + own, name, own);
    entry.high = buffers.keys.size;  // where the key starts, until keys stops growing
    entry.size = static_cast<std::uint32_t>(end - start);
    buffers.keys.size += entry.size;
  }
  for (SortEntry& entry : buffers.entries) {
    if (entry.key == nullptr)
      entry.key = reinterpret_cast<const unsigned char*>(buffers.keys.block.get()) + entry.high;
  }
}

// The length that every name of the list has, or 0.
std::size_t lengthOfEach(const NameList& list) {
  const std::size_t size = nameAt(list, 0).size();
  for (std::size_t i = 1; i < nameCount(list); ++i) {
    if (nameAt(list, i).size() != size) return 0;
  }
  return size;
}

// Puts names of one length in the entries' order within their own bytes,
// each moved once along the cycles of the order: no second copy of the names
// is made, memory touched for the first time (the shuffled 200,000 row of
// docs/benchmarks.md). Each entry is marked as its own place once filled.
void reorderInPlace(NameList& list, SortBuffers& buffers, std::size_t size) {
  char* const bytes = list.bytes.block.get();
  std::vector<SortEntry>& entries = buffers.entries;
  std::string held(size, '\0');
  for (std::size_t first = 0; first < entries.size(); ++first) {
    if (entries[first].name == first) continue;
    std::memcpy(held.data(), bytes + first * size, size);
    std::size_t to = first;
    for (std::size_t from = entries[to].name; from != first; to = from, from = entries[to].name) {
      std::memcpy(bytes + to * size, bytes + from * size, size);
      entries[to].name = static_cast<std::uint32_t>(to);
    }
    std::memcpy(bytes + to * size, held.data(), size);
    entries[to].name = static_cast<std::uint32_t>(to);
  }
}

// Puts the list's names in the entries' order, in place of the old.
void reorder(NameList& list, SortBuffers& buffers) {
  if (const std::size_t size = lengthOfEach(list); size > 0) {
    reorderInPlace(list, buffers, size);
    return;
  }
  buffers.bytes.size = 0;
  reserveFor(buffers.bytes, list.bytes.size);
  buffers.bytes.size = list.bytes.size;
  const auto* const names = reinterpret_cast<const unsigned char*>(list.bytes.block.get());
  std::size_t at = 0;
  for (SortEntry& entry : buffers.entries) {
    // A name that is its own key is where its key is: found without a look at the list's ends.
    const std::less<> before;  // a total order of pointers, also of unrelated ones
    const bool ownKey = !before(entry.key, names) && before(entry.key, names + list.bytes.size);
    const std::string_view name = ownKey
                                      ? std::string_view(reinterpret_cast<const char*>(entry.key), entry.size)
                                      : nameAt(list, entry.name);
    if (!name.empty())
      std::memcpy(buffers.bytes.block.get() + at, name.data(), name.size());  // no block yet for none
    at += name.size();
    entry.high = at;  // where the name now ends
  }
  for (std::size_t i = 0; i < buffers.entries.size(); ++i) list.ends.block.get()[i] = buffers.entries[i].high;
  std::swap(list.bytes, buffers.bytes);
}

// Puts the entries of the list's names in order; the list stays as it is.
void sortEntries(const NameList& list, SortBuffers& buffers) {
  makeEntries(list, buffers);
  buffers.todo.assign(1, {buffers.entries.begin(), buffers.entries.end(),
                          sharedBeyond(buffers.entries.begin(), buffers.entries.end(), 0)});
  while (!buffers.todo.empty()) {
    const Range range = buffers.todo.back();
    buffers.todo.pop_back();
    sortRange(list, range, buffers.todo);
  }
}

// How two ASCII names, each its own key, compare in the order of
// inNameOrder: negative when a comes first.
int compareAscii(std::string_view a, std::string_view b) {
  const auto* const x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* const y = reinterpret_cast<const unsigned char*>(b.data());
  // Bytes alike are alike upcased: a shared stem is only read (the ASCII stem row of docs/benchmarks.md).
  for (std::size_t depth = 0; depth < std::max(a.size(), b.size()); depth += 8) {
    const std::uint64_t p = bytesAt(x, a.size(), depth);
    const std::uint64_t q = bytesAt(y, b.size(), depth);
    if (p != q && upcaseAscii(p) != upcaseAscii(q)) return upcaseAscii(p) < upcaseAscii(q) ? -1 : 1;
  }
  return tieBefore(a, b) ? -1 : (tieBefore(b, a) ? 1 : 0);
}

enum class Listed { inOrder, reversed, otherwise };

// Whether a list of ASCII names came in order or in reverse, as NTFS lists a
// folder and tmpfs lists one filled in order (newest first), told in one pass
// that a shuffled listing ends at its first pairs.
Listed listedOrder(const NameList& list) {
  bool ascending = true;
  bool descending = true;
  for (std::size_t i = 0; i < nameCount(list) && (ascending || descending); ++i) {
    if (!isAscii(nameAt(list, i))) return Listed::otherwise;
    if (i == 0) continue;
    const int order = compareAscii(nameAt(list, i - 1), nameAt(list, i));
    ascending = ascending && order <= 0;
    descending = descending && order >= 0;
  }
  return ascending ? Listed::inOrder : descending ? Listed::reversed : Listed::otherwise;
}

// The names in reverse order, moved within their own bytes: no entries, keys
// or second copy of the names are made, which on a large folder is memory
// touched for the first time (the 200,000 and 1,000,000 rows of
// docs/benchmarks.md). Names of one length, as numbered assets and frames
// have, trade places whole; others are turned around with the whole, then
// each on its own.
void reverseInPlace(NameList& list) {
  char* const bytes = list.bytes.block.get();
  const std::size_t count = nameCount(list);
  if (const std::size_t size = lengthOfEach(list); size > 0) {
    std::string held(size, '\0');
    for (std::size_t i = 0, j = count - 1; i < j; ++i, --j) {
      std::memcpy(held.data(), bytes + i * size, size);
      std::memcpy(bytes + i * size, bytes + j * size, size);
      std::memcpy(bytes + j * size, held.data(), size);
    }
    return;
  }
  std::size_t* const ends = list.ends.block.get();
  const std::size_t total = list.bytes.size;
  std::reverse(bytes, bytes + total);
  // The name now i-th ends where the one before it in the old order began, counted from the end.
  std::reverse(ends, ends + count - 1);
  for (std::size_t i = 0; i + 1 < count; ++i) ends[i] = total - ends[i];
  for (std::size_t i = 0, start = 0; i < count; start = ends[i++])
    std::reverse(bytes + start, bytes + ends[i]);
}

// Puts a list that came in order or in reverse in order; false for any other.
bool orderAsListed(NameList& list) {
  if (nameCount(list) < 2) return true;
  switch (listedOrder(list)) {
    case Listed::inOrder: return true;
    case Listed::reversed: reverseInPlace(list); return true;
    case Listed::otherwise: return false;
  }
  return false;
}

// Gives `wanted` the larger block of the two, whose contents are spent.
void takeLarger(GrowingArray<char>& wanted, GrowingArray<char>& spare) {
  if (spare.capacity > wanted.capacity) std::swap(wanted, spare);
}

void sortList(NameList& list, SortBuffers& buffers) {
  sortEntries(list, buffers);
  // Once sorted, the keys are read no more; once in order, neither are the
  // old names. The larger spare block, touched already, serves the next
  // step instead of fresh memory: on the non-ASCII stem row of
  // docs/benchmarks.md, where every name has a key, only the first list's
  // keys touch memory of their own.
  takeLarger(buffers.bytes, buffers.keys);
  reorder(list, buffers);
  takeLarger(buffers.keys, buffers.bytes);
}

}  // namespace

bool inNameOrder(std::string_view a, std::string_view b) {
  const int upcased = keyOf(a).compare(keyOf(b));
  return upcased != 0 ? upcased < 0 : tieBefore(a, b);
}

std::vector<std::size_t> nameOrder(const NameList& list) {
  SortBuffers buffers;
  std::vector<std::size_t> order;
  if (nameCount(list) < 2) {
    order.assign(nameCount(list), 0);
    return order;
  }
  sortEntries(list, buffers);
  for (const SortEntry& entry : buffers.entries) order.push_back(entry.name);
  return order;
}

// One thread sorts every list: a second one for the largest gained less
// than the spread of its rounds on an idle machine (docs/benchmarks.md).
void sortCatalogue(AssetCatalogue& catalogue) {
  SortBuffers buffers;
  for (NameList& names : catalogue.lists) {
    if (!orderAsListed(names)) sortList(names, buffers);
  }
}

}  // namespace embedgen
