#include "format/HeadwordOrder.h"

#include <algorithm>
#include <cstring>

#include "format/KeyWords.h"

namespace quillory {
namespace {

int CompareLengths(std::size_t a, std::size_t b) {
  return (a > b) - (a < b);
}

// Folds while comparing instead of folding copies: the first differing folded byte decides
// exactly as it would between the folded copies.
int CompareFolded(std::string_view a, std::string_view b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char x = OrderByte(static_cast<unsigned char>(a[i]), true);
    const unsigned char y = OrderByte(static_cast<unsigned char>(b[i]), true);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace

int CompareHeadwords(std::string_view a, std::string_view b, bool ignoreCase) {
  const std::size_t common = std::min(a.size(), b.size());
  const int order = ignoreCase ? CompareFolded(a, b, common)
                               : (common == 0 ? 0 : std::memcmp(a.data(), b.data(), common));
  if (order != 0) {
    return order < 0 ? -1 : 1;
  }
  return CompareLengths(a.size(), b.size());
}

bool SameHeadword(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) {
    return false;
  }
  if (!ignoreCase) {
    return a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0;
  }
  // Eight folded bytes at a time: copies of one headword are compared whole, often.
  for (std::size_t at = 0; at < a.size(); at += 8) {
    const std::size_t count = std::min<std::size_t>(8, a.size() - at);
    if (FoldWord(LoadBigEndian(a.data() + at, count)) !=
        FoldWord(LoadBigEndian(b.data() + at, count))) {
      return false;
    }
  }
  return true;
}

}  // namespace quillory
