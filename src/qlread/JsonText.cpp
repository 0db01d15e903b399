/*
 * Turns arbitrary bytes into the body of a JSON string, one UTF-8 character or one stray byte at a
 * time. The writer for pieces runs on the same escaper: it cuts a piece before an unfinished
 * character, escapes what precedes the cut and puts the rest in front of the next piece. Finish
 * must follow the last piece, or those held bytes are lost.
 */
#include "qlread/JsonText.h"

#include <cstdint>
#include <cstdio>

#include "format/Utf8.h"

namespace quillory::qlread {
namespace {

std::uint8_t At(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

void AppendUnicodeEscape(std::string& out, unsigned codePoint) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", codePoint);
  out += text;
}

}  // namespace

JsonString EscapeJsonString(std::string_view bytes) {
  JsonString result;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = DecodeUtf8Character(bytes.substr(i)).length;
    // Only the one byte is passed over, so decoding resumes at the very next one and a valid
    // character after a stray byte is kept.
    if (length == 0) {
      AppendUnicodeEscape(result.body, At(bytes, i));
      result.exact = false;
      ++i;
      continue;
    }
    if (length > 1) {
      result.body.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    const char c = bytes[i++];
    switch (c) {
      case '"':
        result.body += "\\\"";
        break;
      case '\\':
        result.body += "\\\\";
        break;
      case '\n':
        result.body += "\\n";
        break;
      case '\t':
        result.body += "\\t";
        break;
      case '\r':
        result.body += "\\r";
        break;
      default:
        if (static_cast<std::uint8_t>(c) < 0x20) {
          AppendUnicodeEscape(result.body, static_cast<std::uint8_t>(c));
        } else {
          result.body += c;
        }
    }
  }
  return result;
}

namespace {

// Where a sequence starts that runs past the end of text with only continuation bytes after
// its lead, or text.size() when there is none.
std::size_t SplitSequenceStart(std::string_view text) {
  // A character has at most 4 bytes, so an unfinished one starts within the last 3. For text
  // ending in E2 82, E2 announces 3 bytes with 2 there, and its index is returned.
  const std::size_t from = text.size() > 3 ? text.size() - 3 : 0;
  for (std::size_t at = from; at < text.size(); ++at) {
    const std::size_t length = Utf8AnnouncedLength(At(text, at));
    if (length == 0 || at + length <= text.size())
      continue;
    bool continued = true;
    for (std::size_t next = at + 1; next < text.size(); ++next) {
      continued = continued && IsUtf8Continuation(At(text, next));
    }
    if (continued)
      return at;
  }
  return text.size();
}

}  // namespace

void JsonStringWriter::Write(std::string_view piece, std::string& out) {
  // Declared out here because text may view it until the end of the call.
  std::string joined;
  std::string_view text = piece;
  if (!held.empty()) {
    joined = held + std::string(piece);
    text = joined;
  }
  const std::size_t split = SplitSequenceStart(text);
  const JsonString escaped = EscapeJsonString(text.substr(0, split));
  out += escaped.body;
  exact = exact && escaped.exact;
  held = std::string(text.substr(split));
}

void JsonStringWriter::Finish(std::string& out) {
  const JsonString escaped = EscapeJsonString(held);
  out += escaped.body;
  exact = exact && escaped.exact;
  held.clear();
}

}  // namespace quillory::qlread
