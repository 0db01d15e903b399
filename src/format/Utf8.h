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
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length = 0;
  std::uint8_t low = 0x80;   // bounds of the second byte, which exclude overlongs, surrogates
  std::uint8_t high = 0xBF;  // and code points past U+10FFFF
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return {};
  }
  if (bytes.size() < length || at(1) < low || at(1) > high)
    return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80)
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
