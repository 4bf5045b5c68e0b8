#pragma once

#include <bit>
#include <cstdint>

namespace embedgen {

// SipHash, a keyed hash: without the key, no one can choose names whose hashes
// collide, so a hash table over names from anywhere stays fast. The bytes are
// fed one or a word's worth at a time, so that a caller can hash a text it
// derives without building it.
struct SipHash {
  std::uint64_t v0, v1, v2, v3;
  std::uint64_t word = 0;    // the bytes of the word being filled
  std::uint64_t length = 0;  // bytes fed so far
};

inline SipHash sipHashStart(std::uint64_t key0, std::uint64_t key1) {
  return {key0 ^ 0x736f6d6570736575u, key1 ^ 0x646f72616e646f6du, key0 ^ 0x6c7967656e657261u,
          key1 ^ 0x7465646279746573u};
}

inline void sipRound(SipHash& h) {
  h.v0 += h.v1, h.v1 = std::rotl(h.v1, 13), h.v1 ^= h.v0, h.v0 = std::rotl(h.v0, 32);
  h.v2 += h.v3, h.v3 = std::rotl(h.v3, 16), h.v3 ^= h.v2;
  h.v0 += h.v3, h.v3 = std::rotl(h.v3, 21), h.v3 ^= h.v0;
  h.v2 += h.v1, h.v1 = std::rotl(h.v1, 17), h.v1 ^= h.v2, h.v2 = std::rotl(h.v2, 32);
}

template <int rounds>
void sipCompress(SipHash& h, std::uint64_t word) {
  h.v3 ^= word;
  for (int i = 0; i < rounds; ++i) sipRound(h);
  h.v0 ^= word;
}

// SipHash-c-d: c rounds per word, d at the end. 2-4 is the reference; 1-3 is
// the common faster choice for hash tables.
//
// Adds `count` bytes (at most 8) packed in `bytes`, the first in the lowest
// bits and the bits above the last clear; the message is the bytes of every
// call in turn, however they were packed.
template <int c>
inline void sipAddWord(SipHash& h, std::uint64_t bytes, unsigned count) {
  const unsigned filled = h.length % 8;
  h.word |= bytes << (8 * filled);
  h.length += count;
  if (filled + count < 8) return;
  sipCompress<c>(h, h.word);
  h.word = filled == 0 ? 0 : bytes >> (8 * (8 - filled));  // the bytes that spill into the next word
}

template <int c, int d>
std::uint64_t sipFinish(SipHash& h) {
  sipCompress<c>(h, h.word | (std::uint64_t{h.length & 0xff} << 56));
  h.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) sipRound(h);
  return h.v0 ^ h.v1 ^ h.v2 ^ h.v3;
}

}  // namespace embedgen
