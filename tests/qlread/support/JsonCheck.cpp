/*
 * Two strict decoders for checking output: a one-pass parser for a flat JSON object, and a base64
 * decoder that shares nothing with it. The parser keeps a view of the input and one cursor, which
 * the reading helpers move past what they accept. The first mismatch ends the parse with no value,
 * so the cursor never has to go back. Object drives it member by member, and strings are built
 * from checked UTF-8 bytes and decoded escapes.
 */
#include "qlread/support/JsonCheck.h"

#include <cstdint>

namespace quillory::qlread::testing {
namespace {

// Good for one call of Object, since the cursor is not reset, and the viewed text must outlive it.
// Blanks between tokens are not skipped: {"a":1} passes and {"a": 1} is refused.
class Parser {
 public:
  explicit Parser(std::string_view text) : text(text) {}

  std::optional<std::map<std::string, std::string>> Object() {
    std::map<std::string, std::string> members;
    if (!Take('{'))
      return std::nullopt;
    if (Take('}'))
      return AtEnd() ? std::optional(members) : std::nullopt;
    // A comma commits the loop to another member, so {"a":1,} fails when String finds no opening
    // quote.
    do {
      auto name = String();
      if (!name || !Take(':'))
        return std::nullopt;
      auto value = at < text.size() && text[at] != '"' ? Whole() : String();
      // emplace reports false for a name already present, so a repeated member refuses the whole
      // line instead of one value winning.
      if (!value || !members.emplace(*name, *value).second)
        return std::nullopt;
    } while (Take(','));
    if (!Take('}') || !AtEnd())
      return std::nullopt;
    return members;
  }

 private:
  bool Take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return at == text.size(); }

  // A whole number without sign or leading zero, as its digits.
  std::optional<std::string> Whole() {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    // Refuses an empty run of digits and 007, but lets a lone 0 through. 1.5 stops at the point,
    // where Object wants a comma or a brace.
    if (at == start || (text[start] == '0' && at - start > 1))
      return std::nullopt;
    return std::string(text.substr(start, at - start));
  }
  std::uint8_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(text[i]); }

  // 0xE9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
  static void PutUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Takes exactly four digits of either case: 00e9 shifts up to 0xE9.
  std::optional<std::uint32_t> Hex4() {
    if (at + 4 > text.size())
      return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return value;
  }

  // Decodes one raw UTF-8 character, rejecting overlongs, surrogates and values past U+10FFFF.
  bool RawCharacter(std::string& out) {
    const std::uint8_t lead = Byte(at);
    int length = lead < 0x80       ? 1
                 : lead >> 5 == 6  ? 2
                 : lead >> 4 == 14 ? 3
                 : lead >> 3 == 30 ? 4
                                   : 0;
    if (length == 0 || at + length > text.size())
      return false;
    // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes.
    std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      if ((Byte(at + i) & 0xC0) != 0x80)
        return false;
      cp = cp << 6 | (Byte(at + i) & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static constexpr std::uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    out.append(text.substr(at, length));
    at += length;
    return true;
  }

  std::optional<std::string> String() {
    if (!Take('"'))
      return std::nullopt;
    std::string out;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        ++at;
        return out;
      }
      if (static_cast<std::uint8_t>(c) < 0x20)
        return std::nullopt;
      if (c != '\\') {
        if (!RawCharacter(out))
          return std::nullopt;
        continue;
      }
      if (++at >= text.size())
        return std::nullopt;
      const char e = text[at++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto cp = Hex4();
          if (!cp || (*cp >= 0xD800 && *cp <= 0xDFFF))
            return std::nullopt;  // no pairs needed here
          PutUtf8(out, *cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text;
  std::size_t at = 0;
};

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view line) {
  return Parser(line).Object();
}

// Empty text decodes to an empty string, not to nothing.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    int pads = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Padding counts only in the last two places of the last group; elsewhere '=' falls through
      // to Base64Value, which gives -1.
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++pads;
        group <<= 6;
        continue;
      }
      const int value = Base64Value(c);
      // The check on pads refuses a digit after padding, as in "TW=E".
      if (value < 0 || pads > 0)
        return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    // TWE= leaves 0x4D6100 in group with one pad, so 0x4D and 0x61 are written and the filler byte
    // is dropped.
    out += static_cast<char>(group >> 16);
    if (pads < 2)
      out += static_cast<char>((group >> 8) & 0xFF);
    if (pads < 1)
      out += static_cast<char>(group & 0xFF);
  }
  return out;
}

}  // namespace quillory::qlread::testing
