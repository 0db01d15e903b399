/*
 * Turns a command line into words and a word back into quoted text. Both directions agree on the
 * backslash, so what QuoteWord escapes SplitCommand reads as plain characters.
 */
#include "server/CommandWords.h"

namespace quillory::server {

namespace {

ReadError TextError(std::string message, std::size_t offset) {
  return ReadError{std::move(message), offset, ErrorKind::InvalidText};
}

}  // namespace

Result<std::vector<std::string>> SplitCommand(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    // Quotes switch a mode inside a word and do not end it: ab"c d"e is the one word abc de, and a
    // bare "" still gives an empty word.
    std::string word;
    char quote = 0;
    std::size_t quoteStart = 0;
    for (; at < line.size(); ++at) {
      const char c = line[at];
      if (c == '\\') {
        // Tested before ++at below, which would otherwise read past the end of line.
        if (at + 1 == line.size())
          return TextError("a backslash ends the line", at);
        word += line[++at];
      } else if (quote != 0) {
        if (c == quote)
          quote = 0;
        else
          word += c;
      } else if (c == '"' || c == '\'') {
        quote = c;
        quoteStart = at;
      } else if (c == ' ' || c == '\t') {
        break;
      } else {
        word += c;
      }
    }
    if (quote != 0)
      return TextError("a quote is not closed", quoteStart);
    words.push_back(std::move(word));
  }
  return words;
}

std::string QuoteWord(std::string_view word) {
  std::string quoted = "\"";
  for (const char c : word) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace quillory::server
