// Stored text as people read it, piece by piece as the reader streams it: converted to UTF-8
// from the dictionary's encoding, and with the escapes \n, \t and \\ rendered; or, raw, the
// stored bytes as they are.
#pragma once

#include <quillory/search.h>

#include <string>
#include <string_view>

namespace quillory::qlread {

class ShownText {
 public:
  ShownText(search::Encoding encoding, bool raw);
  // Appends what piece shows (less a character or escape split at its end) to out. An error
  // is a byte the encoding does not allow, at its offset in the text.
  Status Write(std::string_view piece, std::string& out);
  // Appends what was held back; call once, after the last piece.
  Status Finish(std::string& out);

 private:
  bool raw;
  search::Utf8Converter converter;
  search::EscapeRenderer renderer;
  std::string converted;
};

// A whole text shown at once.
Result<std::string> Shown(search::Encoding encoding, bool raw, std::string_view stored);

}  // namespace quillory::qlread
