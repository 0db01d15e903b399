// The copies of one headword among the kept entries: the keys that the duplicate rule makes
// of it, the headword followed by nothing but spaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sort/SpacedCopies.h"

namespace quillory {

// The number of spaces after `headword` when `key` is that headword followed by spaces only
// (none included), judging the headword's bytes the way the ordering judges sameness;
// nothing otherwise.
std::optional<std::size_t> SpacesAfterHeadword(std::string_view key, std::string_view headword,
                                               bool ignoreCase);

// The same for a key as the sorted stream holds it, its appended spaces included.
std::optional<std::uint64_t> SpacesAfterHeadword(SpacedKey key, std::string_view headword,
                                                 bool ignoreCase);

struct HeadwordCopies {
  std::uint64_t count = 0;       // entries whose key is the headword with spaces or none
  std::uint64_t mostSpaces = 0;  // the longest run of spaces among them
};

// Counts `key` in `copies` when it is the headword followed by spaces only.
void CountCopy(HeadwordCopies& copies, SpacedKey key, std::string_view headword, bool ignoreCase);

}  // namespace quillory
