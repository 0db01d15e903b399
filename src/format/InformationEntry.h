// The information entry, a convention of dictionaries made from other formats
// (docs/format.md, "The information entry"): the dictionary's information in full, where it is
// longer than the description holds, kept as the definition of an entry whose headword is the
// single byte 0x01. No headword orders before it (none is empty or holds 0x00), so where there
// is one it is entry 0, found without a search. Readers that know the convention leave it out
// of lookups, listings and counts; others see an ordinary entry.
#pragma once

#include <string_view>

namespace quillory {

inline constexpr std::string_view INFORMATION_HEADWORD = "\x01";

}  // namespace quillory
