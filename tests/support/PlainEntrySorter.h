// The sorted entry stream made by the rules as written, without shortcuts: the yardstick the
// sorter's tests compare against and its benchmark measures against.
#pragma once

#include <string>
#include <vector>

namespace quillory::testing {

// Pairs taken two lines at a time; a pair with an empty line or a byte 0x00 or 0xFF is
// dropped; in an ordered map with the chosen predicate a space is appended to a headword
// while an equivalent key is present; then every entry as headword, 0x00, definition, 0xFF.
std::string PlainSortedStream(const std::vector<std::string>& lines, bool ignoreCase);

}  // namespace quillory::testing
