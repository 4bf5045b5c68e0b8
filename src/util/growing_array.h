#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace embedgen {

// Plain values end to end in one block that grows with realloc. Once a block
// is large, the C library grows it by moving its pages (mremap on Linux), so
// the values are neither copied nor their memory touched a second time: a
// std::string or std::vector that doubles copies each value about twice, into
// memory touched for the first time, and on the machine of docs/benchmarks.md
// touching fresh memory costs about 10 us a page (2/3 of the page faults of
// the 200,000 row came from the name lists' growth).
template <typename T>
struct GrowingArray {
  static_assert(std::is_trivially_copyable_v<T>);
  struct Free {
    void operator()(T* block) const { std::free(block); }
  };
  std::unique_ptr<T, Free> block;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

template <typename T>
void reserveFor(GrowingArray<T>& array, std::size_t more) {
  if (array.size + more <= array.capacity) return;
  std::size_t capacity = array.capacity < 64 ? 64 : array.capacity;
  while (capacity < array.size + more) capacity *= 2;
  void* grown = std::realloc(array.block.get(), capacity * sizeof(T));
  if (grown == nullptr) throw std::bad_alloc();
  static_cast<void>(array.block.release());  // realloc took it over
  array.block.reset(static_cast<T*>(grown));
  array.capacity = capacity;
}

template <typename T>
void append(GrowingArray<T>& array, const T* values, std::size_t count) {
  reserveFor(array, count);
  if (count > 0) std::memcpy(array.block.get() + array.size, values, count * sizeof(T));
  array.size += count;
}

}  // namespace embedgen
