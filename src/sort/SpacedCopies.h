// Makes every key unique once the records are sorted: a headword that is already taken gets
// spaces appended until it is not, entry by entry in source order, which is the duplicate rule
// of the source format. The sort has put copies of a headword side by side, so only those and
// the keys that already end in a space (which may collide with a copy's new key) take part.
// The records are not changed: a key's added spaces are written with it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sort/KeyHash.h"
#include "sort/SortedOrder.h"

namespace quillory {

// A key as the sorted stream holds it: its bytes, then `spaces` appended spaces.
struct SpacedKey {
  std::string_view key;
  std::uint64_t spaces;
};

// An entry that the duplicate rule gives spaces.
struct SpacedCopy {
  std::uint32_t offset;    // its record
  std::uint32_t position;  // where SortRecords left it, or NO_POSITION when not yet known
  std::uint64_t spaces;
};
inline constexpr std::uint32_t NO_POSITION = 0xFFFFFFFF;

// Every entry that gets spaces, by offset, with how many: `items` and `same` as SortRecords
// left them, `spaceEnded` the offset of every record whose key ends in a space. Headwords are
// told apart by `hash`, which must agree with SameHeadword.
std::vector<SpacedCopy> FindSpacedCopies(std::span<const SortItem> items,
                                         std::span<const SameKeys> same,
                                         std::span<const std::uint32_t> spaceEnded,
                                         const std::uint8_t* records, bool ignoreCase,
                                         KeyHash hash);

// The key of the item at `position` in the final order gets `spaces` spaces.
struct AddedSpaces {
  std::uint32_t position;
  std::uint32_t spaces;
};

struct UniqueKeys {
  bool fits = true;                // false: the spaces would reach the room; nothing was changed
  std::uint64_t addedBytes = 0;    // spaces added in all
  std::vector<AddedSpaces> added;  // by position
};

// Finds the spaces as FindSpacedCopies does and moves each item that gets some to its new
// key's place in `items`, so that the order is that of the keys as they will be written.
// `room` is what the stream may still grow by: when the spaces reach it, nothing is moved.
// Tests pass a poor `hash` to force collisions.
UniqueKeys MakeKeysUnique(std::span<SortItem> items, std::span<const SameKeys> same,
                          std::span<const std::uint32_t> spaceEnded, const std::uint8_t* records,
                          bool ignoreCase, std::uint64_t room, KeyHash hash);
inline UniqueKeys MakeKeysUnique(std::span<SortItem> items, std::span<const SameKeys> same,
                                 std::span<const std::uint32_t> spaceEnded,
                                 const std::uint8_t* records, bool ignoreCase, std::uint64_t room) {
  return MakeKeysUnique(items, same, spaceEnded, records, ignoreCase, room,
                        ChooseKeyHash(ignoreCase));
}

}  // namespace quillory
