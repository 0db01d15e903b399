#include "sort/HeadwordLess.h"

#include <algorithm>
#include <cstring>

namespace quillory {

bool LessCaseSensitive(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (const int order = std::memcmp(a.data(), b.data(), common); order != 0) {
    return order < 0;
  }
  return a.size() < b.size();
}

// Folds while comparing instead of folding copies: the first differing folded byte decides
// exactly as it would between the folded copies.
bool LessIgnoreCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = FoldByte(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldByte(static_cast<unsigned char>(b[i]));
    if (x != y) {
      return x < y;
    }
  }
  return a.size() < b.size();
}

void FoldUpperToLower(char* text) {
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(FoldByte(static_cast<unsigned char>(text[i])));
  }
}

}  // namespace quillory
