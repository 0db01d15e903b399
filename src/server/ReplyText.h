// Text as a DICT reply carries it (RFC 2229): lines ended by CRLF, a line that starts with "."
// given a second one in front (so that no text line reads as the end mark), no line longer
// than TEXT_LINE_BYTES with its CRLF, the block ended by a lone ".". Shared by the protocol and
// the tests' model of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory::server {

// The longest text line, CRLF included.
inline constexpr std::size_t TEXT_LINE_BYTES = 1024;

// Appends text (UTF-8; a line feed ends a line, a carriage return is dropped) to out as text
// lines: each stuffed and folded to the limit, never inside a UTF-8 character. A final line
// feed ends the last line; an empty text gives no line. Cost linear in the text.
void AppendTextLines(std::string& out, std::string_view text);

// True when text (UTF-8, rendered) begins with a headword line for headword: its first line
// starts with the headword, ASCII letters compared without case, and goes on with neither an
// ASCII letter, a digit nor a character past ASCII ("Light \Light\, n." heads Light; "Apples are"
// does not head apple). dictd's databases begin each definition so; a DEFINE reply puts the line
// above one that does not. Cost: the headword's length.
bool StartsWithHeadwordLine(std::string_view text, std::string_view headword);

// Appends the end of a text block, ".\r\n".
void AppendTextEnd(std::string& out);

// Appends TextLines for pieces of a text handed over one after another: the result is that of
// AppendTextLines on the whole. Memory: one line at most (TEXT_LINE_BYTES) held between pieces.
class TextLineWriter {
 public:
  explicit TextLineWriter(std::string& out) : out(out) {}
  void Write(std::string_view piece);
  void Finish();  // ends a last line that had no line feed

 private:
  void EndLine();
  std::string& out;
  std::string line;  // the current line, not yet written, shorter than the fold point
};

}  // namespace quillory::server
