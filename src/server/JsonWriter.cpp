#include "server/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "format/Utf8.h"

namespace quillory::server {

namespace {

// What a byte of a string needs: nothing (copied in runs), an escape, or a check that it
// begins valid UTF-8.
enum class Byte : std::uint8_t { Plain, Escape, Lead };

constexpr std::array<Byte, 256> BYTE_KINDS = [] {
  std::array<Byte, 256> kinds{};
  for (unsigned byte = 0; byte < 256; ++byte)
    kinds[byte] = byte < 0x20 || byte == '"' || byte == '\\' ? Byte::Escape
                  : byte >= 0x80                             ? Byte::Lead
                                                             : Byte::Plain;
  return kinds;
}();

void AppendEscape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      constexpr const char* HEX = "0123456789abcdef";
      const char escaped[] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 0xF]};
      out.append(escaped, sizeof escaped);
    }
  }
}

// Whether any of the eight bytes of word is not Plain. Each test is exact for a word without
// bytes of 0x80 and up (no borrow crosses a byte then), and a word with one is not Plain anyway.
bool AnyNotPlain(std::uint64_t word) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
  const std::uint64_t below = word - ONES * 0x20;
  const std::uint64_t quote = (word ^ (ONES * '"')) - ONES;
  const std::uint64_t backslash = (word ^ (ONES * '\\')) - ONES;
  return (((below | quote | backslash) & ~word) | word) & HIGHS;
}

}  // namespace

bool AppendValidJsonString(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += '"';
  std::size_t run = 0;  // where the bytes not yet appended begin
  for (std::size_t i = 0; i < text.size();) {
    // Eight bytes at a time past the plain ones, which are most of a definition.
    if (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!AnyNotPlain(word)) {
        i += 8;
        continue;
      }
    }
    for (const std::size_t stop = std::min(text.size(), i + 8); i < stop;) {
      const auto byte = static_cast<unsigned char>(text[i]);
      const Byte kind = BYTE_KINDS[byte];
      if (kind == Byte::Plain) {
        ++i;
        continue;
      }
      if (kind == Byte::Lead) {
        const std::size_t length = DecodeUtf8Character(text.substr(i)).length;
        if (length == 0) {
          out.resize(start);
          return false;
        }
        i += length;
        continue;
      }
      out.append(text.data() + run, i - run);
      AppendEscape(out, byte);
      run = ++i;
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
  return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
  // Not UTF-8: nlohmann's replacement, sequence by sequence, is the rule.
  if (!AppendValidJsonString(out, text))
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonWriter::Before() {
  if (afterKey) {
    afterKey = false;
    return;
  }
  if (depth == 0)
    return;
  const std::uint64_t bit = std::uint64_t{1} << ((depth - 1) % 64);
  if ((first & bit) == 0)
    out += ',';
  first &= ~bit;
}

void JsonWriter::Open(char bracket) {
  Before();
  out += bracket;
  first |= std::uint64_t{1} << (depth % 64);
  ++depth;
}

void JsonWriter::Close(char bracket) {
  out += bracket;
  --depth;
}

void JsonWriter::Key(std::string_view key) {
  Before();
  AppendJsonString(out, key);
  out += ':';
  afterKey = true;
}

void JsonWriter::String(std::string_view text) {
  Before();
  AppendJsonString(out, text);
}

bool JsonWriter::ValidString(std::string_view text) {
  Before();
  if (AppendValidJsonString(out, text))
    return true;
  AppendJsonString(out, text);
  return false;
}

void JsonWriter::StringAt(std::size_t from, std::size_t length) {
  Before();
  out.reserve(out.size() + length + 2);  // the bytes copied stay where they are
  out += '"';
  out.append(out, from, length);
  out += '"';
}

void JsonWriter::Number(std::uint64_t number) {
  Before();
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  out.append(digits.data(), end);
}

void JsonWriter::Bool(bool value) {
  Before();
  out += value ? "true" : "false";
}

void JsonWriter::Raw(std::string_view json) {
  Before();
  out += json;
}

}  // namespace quillory::server
