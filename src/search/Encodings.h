// GBK characters as code points, for the walks that read a GBK dictionary's headwords a
// character at a time. The tables come from the C library's iconv, built once per process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "search/Unicode.h"

namespace quillory::search {

// The character at the start of stored text (not empty) in encoding; a byte that starts no
// valid character is INVALID_BASE + byte, one byte long.
CodePoint DecodeStored(Encoding encoding, std::string_view text);

// Appends the stored bytes of code in encoding; false (nothing appended) when the encoding
// cannot hold it.
bool AppendStored(Encoding encoding, char32_t code, std::string& out);

// Stored text to UTF-8 into out (its storage reused) through the character table, for the
// scans that convert every headword; the empty string, or InvalidText at the first byte that
// starts no character of a GBK text.
Result<std::string> StoredToUtf8(Encoding encoding, std::string_view stored, std::string& out);

}  // namespace quillory::search
