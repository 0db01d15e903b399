#include "server/ReplyText.h"

#include <algorithm>
#include <cctype>

#include "format/Utf8.h"

namespace quillory::server {

namespace {

// Content bytes of one line: the limit less CRLF and a possible stuffing dot.
constexpr std::size_t FOLD_BYTES = TEXT_LINE_BYTES - 3;

void PutLine(std::string& out, std::string_view line) {
  if (!line.empty() && line.front() == '.')
    out += '.';
  out += line;
  out += "\r\n";
}

}  // namespace

void TextLineWriter::Write(std::string_view piece) {
  for (const char c : piece) {
    if (c == '\r')
      continue;
    if (c == '\n') {
      EndLine();
      continue;
    }
    line += c;
    if (line.size() > FOLD_BYTES) {
      // Fold before the character that crosses the limit; a run of bytes that never starts a
      // character (not UTF-8) is cut where it stands.
      std::size_t cut = FOLD_BYTES;
      while (cut > FOLD_BYTES - 3 && IsUtf8Continuation(static_cast<unsigned char>(line[cut])))
        --cut;
      if (IsUtf8Continuation(static_cast<unsigned char>(line[cut])))
        cut = FOLD_BYTES;
      PutLine(out, std::string_view(line).substr(0, cut));
      line.erase(0, cut);
    }
  }
}

void TextLineWriter::EndLine() {
  PutLine(out, line);
  line.clear();
}

void TextLineWriter::Finish() {
  if (!line.empty())
    EndLine();
}

void AppendTextLines(std::string& out, std::string_view text) {
  TextLineWriter writer(out);
  writer.Write(text);
  writer.Finish();
}

bool StartsWithHeadwordLine(std::string_view text, std::string_view headword) {
  const auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  if (text.size() < headword.size() ||
      !std::equal(headword.begin(), headword.end(), text.begin(),
                  [&](char a, char b) { return lower(a) == lower(b); }))
    return false;
  if (text.size() == headword.size())
    return true;
  const auto next = static_cast<unsigned char>(text[headword.size()]);
  return next < 0x80 && !std::isalnum(next);
}

void AppendTextEnd(std::string& out) {
  out += ".\r\n";
}

}  // namespace quillory::server
