// Seeded source entries over a small alphabet, so duplicates, case pairs, tabs, spaces and
// high (GBK-like) bytes all turn up often.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/Entry.h"

namespace quillory::reader::testing {

// Headwords never end in a space, as copies made unique by the compiler are told by that.
std::vector<Entry> RandomEntries(std::uint32_t seed, std::size_t count);

// A random text over the same alphabet, possibly empty, for queries and prefixes.
std::string RandomText(std::uint32_t seed, std::size_t maxLength);

}  // namespace quillory::reader::testing
