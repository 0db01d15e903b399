// Codes the sorted entry stream entry by entry: each entry (through its 0xFF) becomes a bit
// stream of its own, padded to a whole byte, and its start within the coded data is noted.
//
// Every byte's code is looked up in a table and added to a 64-bit accumulator, whose whole
// bytes are stored eight at a time; entry ends are found by searching for 0xFF, so the loop
// over an entry's bytes tests nothing per byte. Codes too long for the accumulator (more
// than 56 bits, which no stream below the format's size limit gives) take a slower path.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "huffman/CodeTable.h"

namespace quillory {

class EntryEncoder {
 public:
  // Every byte later given to EncodeEntries must have a code in `codes`.
  explicit EntryEncoder(const CodeTable& codes);

  // Codes the next piece of the stream; pieces may split an entry anywhere.
  void EncodeEntries(std::span<const std::uint8_t> stream);

  // Coded bytes and entry starts produced so far and not yet taken; the caller empties them.
  std::span<const std::uint8_t> Data() const { return {data.data(), dataSize}; }
  std::vector<std::uint64_t>& Offsets() { return offsets; }
  // All coded bytes produced so far, taken or not.
  std::uint64_t DataBytes() const { return takenBytes + dataSize; }
  // Marks the bytes of Data() as taken; the next offsets count on from there.
  void TakeData();

 private:
  // Codes the bytes of a run, storing after every PER_STORE codes; 0 stands for one code a
  // store with a test for codes too long for the accumulator.
  template <unsigned PER_STORE>
  void EncodeRun(const std::uint8_t* begin, const std::uint8_t* end);
  void EndEntry();
  // Room in `data` for the codes of `inputBytes` more bytes.
  void MakeRoom(std::size_t inputBytes);

  const CodeTable& codes;
  // Codes of at most 56 bits, each with its bits at the top of the word; length 0 for the
  // others.
  std::array<std::uint64_t, 256> codeBits{};
  std::array<std::uint8_t, 256> codeLengths{};
  unsigned perStore;
  std::size_t mostBytesPerCode;    // whole bytes the longest code can add
  std::vector<std::uint8_t> data;  // its size is the room; the coded bytes are the first dataSize
  std::size_t dataSize = 0;
  std::vector<std::uint64_t> offsets;
  std::uint64_t accumulator = 0;  // pending bits at the top, the rest zero; already stored
  unsigned pendingBits = 0;       // 0 to 7 between runs
  std::uint64_t takenBytes = 0;
  std::uint64_t relativeOffset = 0;  // where the entry being coded began
};

}  // namespace quillory
