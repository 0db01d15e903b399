// The escapes of stored text (docs/format.md): inside a headword or definition `\n` stands for
// a line break, `\t` for a tab and `\\` for one backslash; any other backslash stands for
// itself. The one writer of them (the importers, the search library's EscapeText) and the one
// table the renderers read.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// The byte that a backslash followed by letter stands for, or 0 where the pair is no escape
// (the backslash then stands for itself).
constexpr char EscapedByte(char letter) {
  return letter == 'n' ? '\n' : letter == 't' ? '\t' : letter == '\\' ? '\\' : 0;
}

struct EscapeRules {
  // Also CR LF and a lone CR as `\n` (a source's line breaks), not only LF.
  bool carriageReturns = false;
  // Backslashes written as they stand (the text is already in stored form; only a line feed or
  // tab standing in it is escaped), not doubled.
  bool keepBackslashes = false;
};

// text appended to out in stored form, escaped by rules. Cost: linear in text (runs of bytes
// that need no escape copied whole).
void AppendEscaped(std::string_view text, std::string& out, EscapeRules rules);

}  // namespace quillory
