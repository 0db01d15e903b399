// The copies of one headword among the kept entries: the keys that the duplicate rule makes
// of it, the headword followed by nothing but spaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sort/EntryStore.h"

namespace quillory {

// The number of spaces after `headword` when `key` is that headword followed by spaces only
// (none included), judging the headword's bytes the way the ordering judges sameness;
// nothing otherwise.
std::optional<std::size_t> SpacesAfterHeadword(std::string_view key, std::string_view headword,
                                               bool ignoreCase);

struct HeadwordCopies {
  std::uint64_t count = 0;     // entries whose key is the headword with spaces or none
  std::size_t mostSpaces = 0;  // the longest run of spaces among them
};

// Looks at every entry of `store`: meant for a message, not for the compile's own work.
HeadwordCopies CountCopies(const EntryStore& store, std::string_view headword, bool ignoreCase);

}  // namespace quillory
