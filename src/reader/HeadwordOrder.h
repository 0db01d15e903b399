// The order of headwords in a file: unsigned byte order, or with 'A'..'Z' folded to
// 'a'..'z' when the file is ignore-case. Bytes from 0x80 up are never folded.
#pragma once

#include <string_view>

namespace quillory::reader {

// Negative, zero or positive as a orders before, with, or after b.
int CompareHeadwords(std::string_view a, std::string_view b, bool ignoreCase);

// Whether text starts with prefix, comparing bytes the way the order does.
bool StartsWithUnder(std::string_view text, std::string_view prefix, bool ignoreCase);

}  // namespace quillory::reader
