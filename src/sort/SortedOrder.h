// The order of the records by key under the headword ordering, found by a most-significant-
// digit radix sort: one byte of the key decides at each level, taken from four key bytes that
// each item carries, so that a level reads no record; the next four are fetched for a group
// only once its items share the first ones.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillory {

// What the sort moves: a record's offset and four of its key bytes.
struct SortItem {
  std::uint32_t prefix;  // KeyWord32 of the key's first four bytes when the sort starts
  std::uint32_t offset;  // the record's place in the records' bytes
};

// Items [begin, end) of the sorted order whose keys are the same headword.
struct SameKeys {
  std::uint32_t begin;
  std::uint32_t end;
};

// Sorts `items` by the keys of their records in `records`; items whose keys are the same
// headword end up next to each other in the order of their offsets, and each such run of two
// or more is listed, in no particular order. Keys must hold no 0x00, and each prefix must be
// the first four bytes of its key; the sort leaves other key bytes there.
std::vector<SameKeys> SortRecords(std::span<SortItem> items, const std::uint8_t* records,
                                  bool ignoreCase);

}  // namespace quillory
