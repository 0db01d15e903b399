// The keys of records (key, 0x00, definition, 0xFF) read a word at a time for sorting: the
// key's bytes as a big-endian number, so that comparing numbers compares bytes in unsigned
// order; zero from the key's 0x00 on, which orders a key's end below any byte of a longer key
// exactly as the headword ordering puts a proper prefix first; and under -i folded.
//
// A word may be loaded from any position up to the key's 0x00; the load reads up to seven
// bytes further, which the record and LargeBlock's slack always provide.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "format/KeyWords.h"

namespace quillory {

// `word` as loaded in memory order, with every byte from the first 0x00 on made 0x00.
template <typename Word>
constexpr Word ClearFromFirstZero(Word word) {
  constexpr Word ONES = static_cast<Word>(0x0101010101010101);
  constexpr Word TOPS = static_cast<Word>(0x8080808080808080);
  if constexpr (std::endian::native == std::endian::little) {
    // The lowest flagged byte is exactly the first zero byte; flags above it may be false.
    const Word zeros = static_cast<Word>((word - ONES) & ~word & TOPS);
    const Word lowest = static_cast<Word>(zeros & (Word{0} - zeros));
    return static_cast<Word>(word & ((lowest >> 7) - 1));
  } else {
    Word kept = 0;
    for (int shift = 8 * sizeof(Word) - 8; shift >= 0; shift -= 8) {
      const Word byte = (word >> shift) & 0xFF;
      if (byte == 0) {
        break;
      }
      kept |= byte << shift;
    }
    return kept;
  }
}

template <typename Word>
Word LoadWord(const std::uint8_t* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The four key bytes at `bytes` as a number, for the sort's cached prefix.
template <bool FOLD>
std::uint32_t KeyWord32(const std::uint8_t* bytes) {
  const std::uint32_t word = SwapBigEndian(ClearFromFirstZero(LoadWord<std::uint32_t>(bytes)));
  return FOLD ? static_cast<std::uint32_t>(FoldWord(word)) : word;
}

// The eight key bytes at `bytes` as a number.
template <bool FOLD>
std::uint64_t KeyWord64(const std::uint8_t* bytes) {
  const std::uint64_t word = SwapBigEndian(ClearFromFirstZero(LoadWord<std::uint64_t>(bytes)));
  return FOLD ? FoldWord(word) : word;
}

// Negative, zero or positive as key `a` orders before, with or after key `b`, both compared
// from byte `from` on; both keys must be at least `from` bytes long.
template <bool FOLD>
int CompareKeysFrom(const std::uint8_t* a, const std::uint8_t* b, std::size_t from) {
  for (std::size_t at = from;; at += 8) {
    const std::uint64_t x = KeyWord64<FOLD>(a + at);
    const std::uint64_t y = KeyWord64<FOLD>(b + at);
    if (x != y) {
      return x < y ? -1 : 1;
    }
    if ((x & 0xFF) == 0) {
      return 0;  // both keys end within these eight bytes, at the same place
    }
  }
}

}  // namespace quillory
