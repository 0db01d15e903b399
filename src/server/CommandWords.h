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

// The offset of the first byte of text that is not valid UTF-8 (as utf8proc reads it), or its
// size: the words a client gives the DICT protocol or the HTTP API are UTF-8. Cost linear.
std::size_t FirstInvalidUtf8(std::string_view text);

// word in double quotes, with `"` and `\` taken by a backslash: SplitCommand gives it back.
std::string QuoteWord(std::string_view word);

}  // namespace quillory::server
