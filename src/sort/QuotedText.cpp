/*
 * Builds the quoted form in one pass over the bytes shown, so the limit counts source bytes, not
 * escaped characters.
 */
#include "sort/QuotedText.h"

#include <algorithm>
#include <cstdio>

namespace quillory {

std::string QuoteForMessage(std::string_view bytes, std::size_t maxBytes) {
  std::string quoted = "\"";
  for (const char byte : bytes.substr(0, std::min(bytes.size(), maxBytes))) {
    // Where char is signed, 0xE9 would otherwise widen to a negative int and print as FFFFFFE9.
    const auto value = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += byte;
    } else if (value >= 0x20 && value < 0x7F) {
      quoted += byte;
    } else {
      // Four characters, as in \x0A, and the terminating null.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
      quoted += escaped;
    }
  }
  quoted += '"';
  if (bytes.size() > maxBytes) {
    quoted += "... (" + std::to_string(bytes.size()) + " bytes)";
  }
  return quoted;
}

}  // namespace quillory
