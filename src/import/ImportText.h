// How imported text becomes the text of a dictionary source line: definitions keep their line
// breaks and tabs as the escapes `\n` and `\t`, and their own backslashes as `\\`, so that a
// reader renders them as they were; headwords stay as stored, on one line.
#pragma once

#include <string>
#include <string_view>

#include "format/TextEscapes.h"

namespace quillory {

// Appends `raw` to `out` escaped (format/TextEscapes.h): LF, CR LF and a lone CR as `\n`, TAB
// as `\t`, `\` as `\\`. Cost: linear in `raw`.
inline void AppendEscaped(std::string_view raw, std::string& out) {
  AppendEscaped(raw, out, EscapeRules{.carriageReturns = true});
}

// The length of the longest start of `escaped` (text in the escaped form) of at most `limit`
// bytes that ends neither inside a UTF-8 character nor inside an escape: where a header text
// too long for its field is cut. Cost: a few bytes looked at.
std::size_t EscapedCut(std::string_view escaped, std::size_t limit);

// `text` without the line breaks (LF, CR) and blanks at its end.
std::string_view TrimEnd(std::string_view text);
// `text` without blanks (space, TAB) and line breaks at either end.
std::string_view Trim(std::string_view text);

}  // namespace quillory
