/*
 * Turns a search word or pattern into another form for matching. One function reduces a word to a
 * four-character sound code in a single pass over its folded letters; the other rewrites a regular
 * expression left to right, tracking whether a * would be literal at the current position. They
 * share no state, and malformed input is copied through, not reported.
 */
#include "search/Patterns.h"

#include <quillory/search.h>

namespace quillory::search {
namespace {

char SoundexDigit(char letter) {
  switch (letter) {
    case 'b':
    case 'f':
    case 'p':
    case 'v':
      return '1';
    case 'c':
    case 'g':
    case 'j':
    case 'k':
    case 'q':
    case 's':
    case 'x':
    case 'z':
      return '2';
    case 'd':
    case 't':
      return '3';
    case 'l':
      return '4';
    case 'm':
    case 'n':
      return '5';
    case 'r':
      return '6';
    default:
      return 0;  // a vowel, or h, w, y
  }
}

// The characters that are operators in extended syntax and, escaped, in basic syntax.
bool IsSwappedOperator(char c) {
  return c == '(' || c == ')' || c == '{' || c == '}' || c == '|' || c == '+' || c == '?';
}

}  // namespace

std::string Soundex(std::string_view utf8) {
  const std::string folded = FoldText(utf8, true);
  std::string code;
  char last = 0;
  for (const char c : folded) {
    // Skipped characters leave last alone, so a hyphen does not separate two equal digits.
    if (c < 'a' || c > 'z')
      continue;
    const char digit = SoundexDigit(c);
    if (code.empty()) {
      code.push_back(static_cast<char>(c - 'a' + 'A'));
      // The first letter's own digit counts as written: in "Pfister" the f repeats P's 1 and is
      // dropped, giving P236.
      last = digit;
      continue;
    }
    if (digit != 0 && digit != last)
      code.push_back(digit);
    if (c != 'h' && c != 'w')  // h and w do not separate two of the same digit
      last = digit;
    if (code.size() == 4)
      break;
  }
  // Without this check, a word with no letters would become "0000".
  if (!code.empty())
    code.resize(4, '0');
  return code;
}

std::string BasicToExtended(std::string_view basic) {
  std::string extended;
  bool atStart = true;  // where a * stands for itself
  for (std::size_t i = 0; i < basic.size(); ++i) {
    const char c = basic[i];
    if (c == '[') {  // a bracket expression, copied to its closing ]
      std::size_t j = i + 1;
      if (j < basic.size() && basic[j] == '^')
        ++j;
      // A ] in first place is a member, so "[]a]" is one whole expression.
      if (j < basic.size() && basic[j] == ']')
        ++j;
      while (j < basic.size() && basic[j] != ']') {
        if (basic[j] == '[' && j + 1 < basic.size() &&
            (basic[j + 1] == ':' || basic[j + 1] == '.' || basic[j + 1] == '=')) {
          const char kind = basic[j + 1];
          const std::size_t close = basic.find(std::string{kind, ']'}, j + 2);
          // Jumps past the inner ] of "[[:digit:]x]"; an unclosed class takes the rest of the
          // pattern.
          j = close == std::string_view::npos ? basic.size() : close + 2;
          continue;
        }
        ++j;
      }
      const std::size_t end = std::min(j + 1, basic.size());
      extended.append(basic.substr(i, end - i));
      // The loop's ++i then lands just after the bracket.
      i = end - 1;
      atStart = false;
      continue;
    }
    if (c == '\\' && i + 1 < basic.size()) {
      const char next = basic[++i];
      if (!IsSwappedOperator(next))
        extended.push_back('\\');
      extended.push_back(next);
      atStart = next == '(' || next == '|';
      continue;
    }
    if (IsSwappedOperator(c) || (c == '*' && atStart))
      extended.push_back('\\');
    extended.push_back(c);
    // A leading anchor keeps the next * literal: "^*a" becomes "^\*a".
    atStart = c == '^' && extended.size() == 1;
  }
  return extended;
}

}  // namespace quillory::search
