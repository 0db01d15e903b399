// UTF-8 as the text of dictionaries, queries and answers uses it: decoding one character,
// telling a valid text, and encoding a code point. Valid means as Unicode defines it: the
// shortest form, no surrogates, nothing past U+10FFFF. The one decoder below every layer that
// reads UTF-8 (the search layer's folding, qlread's JSON, the server's parameters, import).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillory {

// A byte that continues a character (10xxxxxx), never starts one.
constexpr bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the character a lead byte announces (1 for ASCII), or 0 for a byte that
// cannot start one. The bytes that follow may still not make it valid.
constexpr std::size_t Utf8AnnouncedLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// Where the character ending at position (above 0) starts: back over continuation bytes, at
// most four bytes before position (no character is longer; what stands there then does not
// decode, and the caller takes it as it takes any invalid byte).
constexpr std::size_t Utf8CharacterStartBefore(std::string_view text, std::size_t position) {
  std::size_t start = position - 1;
  while (start > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[start])) &&
         position - start < 4) {
    --start;
  }
  return start;
}

struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;  // bytes it takes; 0: the bytes do not start a valid character
};

// The character at the start of bytes (length 0 for none, or for empty bytes). Cost: at most
// four bytes read.
constexpr Utf8Character DecodeUtf8Character(std::string_view bytes) {
  if (bytes.empty())
    return {};
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = at(0);
  const std::size_t length = Utf8AnnouncedLength(lead);
  if (length == 0)
    return {};
  if (length == 1)
    return {lead, 1};
  // Bounds of the second byte, which exclude overlongs, surrogates and code points past
  // U+10FFFF.
  const std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (bytes.size() < length || at(1) < low || at(1) > high)
    return {};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsUtf8Continuation(at(i)))
      return {};
    code = (code << 6) | (at(i) & 0x3F);
  }
  return {code, length};
}

// The offset of the first byte of text that does not start a valid character, or npos when
// text is valid UTF-8. Cost linear in the text.
constexpr std::size_t FirstInvalidUtf8(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t length = DecodeUtf8Character(text.substr(offset)).length;
    if (length == 0)
      return offset;
    offset += length;
  }
  return std::string_view::npos;
}

constexpr bool IsValidUtf8(std::string_view text) {
  return FirstInvalidUtf8(text) == std::string_view::npos;
}

// The UTF-8 form of code appended to out. Precondition: code is at most U+10FFFF (a surrogate
// is written as its three bytes, which no decoder here accepts back).
inline void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace quillory
