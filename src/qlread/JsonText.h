// JSON string bodies from arbitrary bytes. Valid UTF-8 passes through (quotes, backslashes
// and control characters escaped); each byte that is not part of valid UTF-8 becomes \u00XX,
// its Latin-1 code point, so the output is always valid JSON but such a byte cannot be told
// apart from the character U+00XX: callers that need the exact bytes add them in base64.
#pragma once

#include <string>
#include <string_view>

namespace quillory::qlread {

struct JsonString {
  std::string body;   // without the surrounding quotes
  bool exact = true;  // false when some byte was not valid UTF-8
};

JsonString EscapeJsonString(std::string_view bytes);

// The same escaping for a text handed over in pieces: a UTF-8 sequence split between two
// pieces is held back until the next, so the result is that of EscapeJsonString on the whole.
class JsonStringWriter {
 public:
  // Appends the escaped form of piece (less a split sequence at its end) to out.
  void Write(std::string_view piece, std::string& out);
  // Appends what is held back; call once, after the last piece.
  void Finish(std::string& out);
  // Whether every byte so far was part of valid UTF-8.
  bool Exact() const { return exact; }

 private:
  std::string held;  // at most 3 bytes: the start of a sequence the next piece may complete
  bool exact = true;
};

}  // namespace quillory::qlread
