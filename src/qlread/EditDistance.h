// How many single-byte edits turn one word into another: a byte left out, one too many, one
// replaced, or two neighbours swapped (the optimal string alignment distance).
#pragma once

#include <cstddef>
#include <string_view>

namespace quillory::reader {

// The distance, or limit + 1 once it is known to exceed limit (which keeps long words cheap).
// With foldCase, ASCII capitals count as their small letters.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit, bool foldCase);

}  // namespace quillory::reader
