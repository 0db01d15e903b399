// The one ordering of headwords, which the compiler sorts by and the reader searches by:
// unsigned byte order, or byte order with the ASCII capitals 'A'..'Z' folded to 'a'..'z' in
// an ignore-case dictionary. Bytes from 0x80 up are never folded, whatever the locale. Two
// headwords of which neither orders before the other are the same headword.
#pragma once

#include <string_view>

namespace quillory {

// The fold of one byte.
constexpr unsigned char FoldByte(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The byte as the ordering compares it: folded in an ignore-case dictionary. Every comparison
// of a headword's bytes with a key's, byte by byte, goes through this.
constexpr unsigned char OrderByte(unsigned char byte, bool ignoreCase) {
  return ignoreCase ? FoldByte(byte) : byte;
}

// Negative, zero or positive as `a` orders before, with, or after `b`.
int CompareHeadwords(std::string_view a, std::string_view b, bool ignoreCase);

// Whether `a` and `b` are the same headword under the ordering: CompareHeadwords(a, b) == 0,
// answered without ordering them.
bool SameHeadword(std::string_view a, std::string_view b, bool ignoreCase);

}  // namespace quillory
