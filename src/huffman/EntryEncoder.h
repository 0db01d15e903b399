// Codes the sorted entry stream entry by entry: each entry (through its 0xFF) becomes a bit
// stream of its own, padded to a whole byte, and its start within the coded data is noted.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "huffman/BitWriter.h"
#include "huffman/CodeTable.h"

namespace quillory {

class EntryEncoder {
 public:
  // Every byte later given to EncodeEntries must have a code in `codes`.
  explicit EntryEncoder(const CodeTable& codes);

  // Codes the next piece of the stream; pieces may split an entry anywhere.
  void EncodeEntries(std::span<const std::uint8_t> stream);

  // Coded bytes and entry starts produced so far and not yet taken; the caller empties them.
  std::vector<std::uint8_t>& Data() { return data; }
  std::vector<std::uint64_t>& Offsets() { return offsets; }
  // All coded bytes produced so far, taken or not.
  std::uint64_t DataBytes() const { return takenBytes + data.size(); }
  // Marks the bytes of Data() as taken; the next offsets count on from there.
  void TakeData();

 private:
  const CodeTable& codes;
  // Codes short enough for one WriteBits call, packed; length 0 marks a long code.
  std::array<std::uint64_t, 256> packedBits{};
  std::array<std::uint8_t, 256> packedLength{};
  std::vector<std::uint8_t> data;
  std::vector<std::uint64_t> offsets;
  BitWriter writer{data};
  std::uint64_t takenBytes = 0;
  std::uint64_t relativeOffset = 0;  // where the entry being coded began
};

}  // namespace quillory
