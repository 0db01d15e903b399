#include "qlread/EditDistance.h"

#include <algorithm>

#include "format/HeadwordOrder.h"

namespace quillory::reader {

DistanceFrom::DistanceFrom(std::string_view word, bool foldCase)
    : length(word.size()), foldCase(foldCase) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto byte = static_cast<unsigned char>(word[i]);
    matches[foldCase ? FoldByte(byte) : byte] |= std::uint64_t{1} << i;
  }
}

std::size_t DistanceFrom::To(std::string_view other, std::size_t limit) const {
  const std::size_t past = limit + 1;
  if (std::max(length, other.size()) - std::min(length, other.size()) > limit) {
    return past;
  }
  if (length == 0) {
    return other.size();  // within the limit, as the sizes differ by at most that
  }
  // Column j of the table (other's first j bytes against each start of the word), kept as the
  // steps down it: bit i of up (down) set where cell i + 1 is one more (one less) than cell i.
  // Column 0 counts 0, 1, ..., length: all steps up.
  std::uint64_t up = length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
  std::uint64_t down = 0;
  std::uint64_t diagonal = 0;  // bit i set where cell i + 1 equals the cell up and left of it
  std::uint64_t lastMatch = 0;
  const std::uint64_t bottom = std::uint64_t{1} << (length - 1);
  std::size_t distance = length;  // the column's bottom cell
  for (const char c : other) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint64_t match = matches[foldCase ? FoldByte(byte) : byte];
    // Bytes i and i + 1 of the word are this byte and the one before it in other: a swap.
    const std::uint64_t swap = ((~diagonal & match) << 1) & lastMatch;
    diagonal = (((match & up) + up) ^ up) | match | down | swap;
    // The steps along the row from the last column to this one, in each row.
    std::uint64_t rowUp = down | ~(diagonal | up);
    std::uint64_t rowDown = diagonal & up;
    if (rowUp & bottom) {
      ++distance;
    } else if (rowDown & bottom) {
      --distance;
    }
    rowUp = (rowUp << 1) | 1;  // row 0 counts up along the row too
    rowDown <<= 1;
    up = rowDown | ~(diagonal | rowUp);
    down = diagonal & rowUp;
    lastMatch = match;
  }
  return std::min(distance, past);
}

}  // namespace quillory::reader
