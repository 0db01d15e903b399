// JSON string bodies from arbitrary bytes. Valid UTF-8 passes through (quotes, backslashes
// and control characters escaped); each byte that is not part of valid UTF-8 becomes \u00XX,
// its Latin-1 code point, so the output is always valid JSON but such a byte cannot be told
// apart from the character U+00XX: callers that need the exact bytes add them in base64.
#pragma once

#include <string>
#include <string_view>

namespace quillory::reader {

struct JsonString {
  std::string body;      // without the surrounding quotes
  bool exact = true;     // false when some byte was not valid UTF-8
};

JsonString EscapeJsonString(std::string_view bytes);

// Length of the valid UTF-8 sequence at the start of bytes (shortest form, no surrogates,
// at most U+10FFFF), or 0 when it does not start with one.
std::size_t ValidUtf8SequenceLength(std::string_view bytes);

}  // namespace quillory::reader
