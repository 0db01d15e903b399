// A whole dictionary file made by the rules as written, without the compiler's shortcuts: the
// source split into lines a byte at a time, the entries in an ordered map with the predicate,
// the bytes counted one by one, the tree built and every code written a bit per call, and the
// file put together in memory. The yardstick the compiler's output is compared with, in the
// tests and in the compile fuzz target.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillory::testing {

// The bytes of the dictionary file for `source` with the options in `flags`; empty when the
// source has no entries. Knows nothing of the format's size limits: for small sources.
std::vector<std::uint8_t> PlainCompileSource(std::string_view source, std::uint32_t flags);

}  // namespace quillory::testing
