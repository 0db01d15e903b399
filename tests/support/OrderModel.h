// The ordering of headwords as its rule is written, for the models and for checks of the real
// comparisons: std::string's unsigned byte order of copies in which 'A'..'Z' are folded to
// 'a'..'z' when the dictionary ignores case. Slow and plain on purpose.
#pragma once

#include <string>
#include <string_view>

namespace quillory::testing {

// The copy the ordering compares.
inline std::string OrderKey(std::string_view headword, bool ignoreCase) {
  std::string key(headword);
  if (ignoreCase) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
  }
  return key;
}

// The ordering as a predicate for std::map and std::sort.
struct HeadwordLess {
  bool ignoreCase = false;
  bool operator()(std::string_view a, std::string_view b) const {
    return OrderKey(a, ignoreCase) < OrderKey(b, ignoreCase);
  }
};

// Whether text starts with prefix, compared as the ordering compares.
inline bool StartsWithUnder(std::string_view text, std::string_view prefix, bool ignoreCase) {
  return OrderKey(text, ignoreCase).starts_with(OrderKey(prefix, ignoreCase));
}

}  // namespace quillory::testing
