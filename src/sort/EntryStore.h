// The kept entries in source order, each stored once as its finished stream record (key,
// 0x00, definition, 0xFF) so that writing the stream is one copy per entry.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sort/ByteArena.h"

namespace quillory {

class EntryStore {
 public:
  // Stores the entry and returns its index, counted from 0 in the order of adding.
  std::uint32_t Add(std::string_view key, std::string_view definition);

  std::uint32_t Size() const { return static_cast<std::uint32_t>(entries.size()); }
  std::string_view Key(std::uint32_t index) const {
    const Stored& entry = entries[index];
    return {entry.record, entry.keyLength};
  }
  // The entry's bytes as the sorted stream holds them.
  std::string_view Record(std::uint32_t index) const {
    const Stored& entry = entries[index];
    return {entry.record, std::size_t{entry.keyLength} + entry.definitionLength + 2};
  }

 private:
  // Sixteen bytes an entry: a pointer into the arena instead of two string objects.
  struct Stored {
    const char* record;
    std::uint32_t keyLength;
    std::uint32_t definitionLength;
  };

  ByteArena bytes;
  std::vector<Stored> entries;
};

}  // namespace quillory
