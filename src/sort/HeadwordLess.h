// The two orderings of headwords: plain unsigned byte order, and byte order with the ASCII
// capitals folded to small letters. Each also decides which headwords count as the same.
#pragma once

#include <string_view>

namespace quillory {

using HeadwordLess = bool (*)(std::string_view a, std::string_view b);

bool LessCaseSensitive(std::string_view a, std::string_view b);
bool LessIgnoreCase(std::string_view a, std::string_view b);

// Folds 'A'..'Z' to 'a'..'z' in a NUL-terminated text, in place; every other byte, those
// from 0x80 up included, stays as it is whatever the locale.
void FoldUpperToLower(char* text);

// The fold of one byte, as FoldUpperToLower applies it.
constexpr unsigned char FoldByte(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

inline HeadwordLess ChooseHeadwordLess(bool ignoreCase) {
  return ignoreCase ? LessIgnoreCase : LessCaseSensitive;
}

}  // namespace quillory
