// The words of one DICT command line, quoted as RFC 2229 allows: words are separated by spaces
// or tabs; a word may hold parts in double or single quotes, inside which spaces belong to the
// word; a backslash takes the next character as it is, inside quotes or out. Shared by the
// protocol and the command parser's fuzz target.
#pragma once

#include <quillory/reader.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillory::server {

// The words of line (without its CRLF). An opening quote without its closing one, or a
// backslash ending the line, is an InvalidText error at that byte's offset in line.
// Cost linear in the line; the words together are at most the line's length.
Result<std::vector<std::string>> SplitCommand(std::string_view line);

// word in double quotes, with `"` and `\` taken by a backslash: SplitCommand gives it back.
std::string QuoteWord(std::string_view word);

}  // namespace quillory::server
