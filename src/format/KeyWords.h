// Eight key bytes at a time (loaded with LoadBigEndian, format/BigEndian.h): the fold of
// 'A'..'Z' to 'a'..'z' applied to all eight bytes of a word at once.
#pragma once

#include <cstdint>

#include "format/BigEndian.h"

namespace quillory {

// FoldByte on each byte of `word`. Working on the low seven bits keeps every sum inside its
// byte; bytes from 0x80 up are then excluded by their own top bit.
constexpr std::uint64_t FoldWord(std::uint64_t word) {
  constexpr std::uint64_t ONES = 0x0101010101010101;
  constexpr std::uint64_t TOPS = 0x8080808080808080;
  const std::uint64_t low = word & ~TOPS;
  const std::uint64_t atLeastA = low + (0x80 - 'A') * ONES;
  const std::uint64_t beyondZ = low + (0x80 - 'Z' - 1) * ONES;
  const std::uint64_t capitals = atLeastA & ~beyondZ & ~word & TOPS;
  return word | (capitals >> 2);
}

}  // namespace quillory
