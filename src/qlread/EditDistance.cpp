#include "qlread/EditDistance.h"

#include <algorithm>
#include <vector>

#include "format/HeadwordOrder.h"

namespace quillory::reader {

std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit, bool foldCase) {
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t shorter = std::min(a.size(), b.size());
  if (longer - shorter > limit) {
    return limit + 1;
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
  for (std::size_t j = 0; j <= b.size(); ++j)
    previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    std::size_t rowBest = current[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = previous[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
      rowBest = std::min(rowBest, current[j]);
    }
    if (rowBest > limit) {
      return limit + 1;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], limit + 1);
}

}  // namespace quillory::reader
