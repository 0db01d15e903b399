// Bytes from a source, such as a headword, shown inside a one-line message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory {

// How many bytes of a quoted text a message shows at most.
inline constexpr std::size_t QUOTED_BYTES_SHOWN = 60;

// The bytes in double quotes, printable ASCII as itself, `"` and `\` escaped with a backslash
// and every other byte as \xNN: the source's character set is unknown, and a control byte
// must not reach the terminal. A text longer than `maxBytes` shows its first `maxBytes` bytes,
// then `...` and its length, as in "abc"... (5000 bytes).
std::string QuoteForMessage(std::string_view bytes, std::size_t maxBytes = QUOTED_BYTES_SHOWN);

}  // namespace quillory
