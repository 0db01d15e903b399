/*
 * Orders headwords by their first differing byte, folding both sides when case is ignored; the
 * prefix test runs the same comparison on an equally long start of the text.
 */
#include "reader/HeadwordOrder.h"

#include <algorithm>

#include "sort/HeadwordLess.h"

namespace quillory::reader {
namespace {

unsigned char Fold(char byte, bool ignoreCase) {
  // Where char is signed, 0xC3 would otherwise be negative and order before 'a'.
  const auto value = static_cast<unsigned char>(byte);
  return ignoreCase ? FoldByte(value) : value;
}

}  // namespace

int CompareHeadwords(std::string_view a, std::string_view b, bool ignoreCase) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = Fold(a[i], ignoreCase);
    const unsigned char y = Fold(b[i], ignoreCase);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // No common byte differs, so length decides: "car" orders before "cart".
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithUnder(std::string_view text, std::string_view prefix, bool ignoreCase) {
  return text.size() >= prefix.size() &&
         CompareHeadwords(text.substr(0, prefix.size()), prefix, ignoreCase) == 0;
}

}  // namespace quillory::reader
