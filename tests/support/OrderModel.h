// The ordering of headwords as its rule is written, for the models and for checks of the real
// comparisons: std::string's unsigned byte order of copies in which 'A'..'Z' are folded to
// 'a'..'z' when the dictionary ignores case. Slow and plain on purpose.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace quillory::testing {

// A byte of the copy the ordering compares.
inline char OrderChar(char c, bool ignoreCase) {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The copy the ordering compares.
inline std::string OrderKey(std::string_view headword, bool ignoreCase) {
  std::string key(headword);
  for (char& c : key) {
    c = OrderChar(c, ignoreCase);
  }
  return key;
}

// The ordering as a predicate for std::map and std::sort.
struct HeadwordLess {
  bool ignoreCase = false;
  // The copies compared as std::string compares them, unsigned byte by byte, without making
  // them: the models' maps compare millions of times, and under the address sanitizer every
  // copy costs dear.
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [this](char x, char y) {
          return static_cast<unsigned char>(OrderChar(x, ignoreCase)) <
                 static_cast<unsigned char>(OrderChar(y, ignoreCase));
        });
  }
};

// Whether text starts with prefix, compared as the ordering compares.
inline bool StartsWithUnder(std::string_view text, std::string_view prefix, bool ignoreCase) {
  return OrderKey(text, ignoreCase).starts_with(OrderKey(prefix, ignoreCase));
}

}  // namespace quillory::testing
