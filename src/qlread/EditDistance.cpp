#include "qlread/EditDistance.h"

#include <algorithm>
#include <vector>

#include "format/HeadwordOrder.h"

namespace quillory::reader {

std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit, bool foldCase) {
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t shorter = std::min(a.size(), b.size());
  const std::size_t past = limit + 1;  // every distance beyond limit is told as this
  if (longer - shorter > limit) {
    return past;
  }
  auto same = [foldCase](char x, char y) {
    const auto p = static_cast<unsigned char>(x);
    const auto q = static_cast<unsigned char>(y);
    return foldCase ? FoldByte(p) == FoldByte(q) : p == q;
  };
  // Three rows of the table: the one two back is needed for swaps. Short words, the usual
  // case, keep them on the stack.
  constexpr std::size_t SHORT = 64;
  std::size_t stackRows[3][SHORT + 1];
  std::vector<std::size_t> heapRows(b.size() > SHORT ? 3 * (b.size() + 1) : 0);
  const std::size_t width = b.size() + 1;
  std::size_t* before = b.size() > SHORT ? heapRows.data() : stackRows[0];
  std::size_t* previous = b.size() > SHORT ? heapRows.data() + width : stackRows[1];
  std::size_t* current = b.size() > SHORT ? heapRows.data() + 2 * width : stackRows[2];
  // Only the band |i - j| <= limit of each row is worked out: a cell outside it is more than
  // limit, and so is any path through it. The cells just outside the band hold `past`, so the
  // band's edges read them as such.
  for (std::size_t j = 0; j <= std::min(b.size(), limit); ++j)
    previous[j] = j;
  if (limit + 1 <= b.size())
    previous[limit + 1] = past;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t first = i > limit ? i - limit : 1;
    const std::size_t last = std::min(b.size(), i + limit);
    current[first - 1] = first == 1 ? std::min(i, past) : past;
    std::size_t rowBest = current[first - 1];
    for (std::size_t j = first; j <= last; ++j) {
      const std::size_t replace = previous[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1);
      std::size_t cell = std::min({previous[j] + 1, current[j - 1] + 1, replace});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        cell = std::min(cell, before[j - 2] + 1);
      }
      current[j] = std::min(cell, past);
      rowBest = std::min(rowBest, current[j]);
    }
    if (last + 1 <= b.size())
      current[last + 1] = past;
    if (rowBest > limit) {
      return past;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], past);
}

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
