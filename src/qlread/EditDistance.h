// How many single-byte edits turn one word into another: a byte left out, one too many, one
// replaced, or two neighbours swapped (the optimal string alignment distance).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillory::reader {

// The distance from one word to many others, each measured in a few operations per byte of
// the other: the table's column is kept as bits, one per byte of the word, in a 64-bit
// register (the bit-vector method of Myers, with Hyyrö's step for swaps).
class DistanceFrom {
 public:
  static constexpr std::size_t LONGEST_WORD = 64;

  // Precondition: word.size() <= LONGEST_WORD; word is not kept.
  DistanceFrom(std::string_view word, bool foldCase);

  // The distance from the word to other, or limit + 1 once it is known to exceed limit. With
  // foldCase, ASCII capitals count as their small letters.
  std::size_t To(std::string_view other, std::size_t limit) const;

 private:
  std::uint64_t matches[256] = {};  // bit i set where byte i of the word is this byte
  std::size_t length;
  bool foldCase;
};

}  // namespace quillory::reader
