#include "import/ImportText.h"

#include "format/Utf8.h"

namespace quillory {

std::size_t EscapedCut(std::string_view escaped, std::size_t limit) {
  if (escaped.size() <= limit) {
    return escaped.size();
  }
  // The first byte left out must not continue a character (at most three do in UTF-8).
  std::size_t cut = limit;
  for (int step = 0; step < 3 && cut > 0 && IsUtf8Continuation(escaped[cut]); ++step) {
    --cut;
  }
  // An odd run of backslashes before the cut ends in the first half of an escape.
  std::size_t backslashes = 0;
  while (backslashes < cut && escaped[cut - 1 - backslashes] == '\\') {
    ++backslashes;
  }
  return backslashes % 2 == 1 ? cut - 1 : cut;
}

namespace {

bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimEnd(text);
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace quillory
