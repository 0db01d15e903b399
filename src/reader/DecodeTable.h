// Lookup tables that decode a whole input byte per step: for each internal node of the code
// tree and each byte value, the symbols that byte completes when decoding starts at that node.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "reader/CodeTree.h"

namespace quillory::reader {

// 16 bytes, so a step never straddles a cache line. Plain data, so a table of them need not
// be cleared before it is filled.
struct alignas(16) DecodeStep {
  std::array<std::uint8_t, 8> symbols;  // a code is at least one bit long, so 8 at most
  // Where the steps of the state to carry to the next byte start, in bytes from the table's
  // start (the state's number times 256 steps), so finding the next step takes one addition
  // of the next input byte times 16: the decoding loop's chain of dependent loads is short.
  std::uint32_t nextRow;
  std::uint8_t symbolCount;
  // Counts the bits up to and including the code of the 0xFF that ends an entry, when the byte
  // completes it; the walk stops there and the rest of the byte is fill.
  std::uint8_t bitsUsed;
  // Set when the 0xFF end or a 0x00 is among the symbols: only such steps need a decoder to
  // look at their symbols one by one; every other step is copied whole.
  bool special;
};

class DecodeTable {
 public:
  // Cost: per internal node of the tree, 16 walks of four bits, then 256 steps each joined
  // from two of those walks; a tree of all 256 byte values takes well under a millisecond.
  explicit DecodeTable(const CodeTree& tree);

  // Rows are offsets in bytes; the root's row is 0.
  static constexpr std::uint32_t ROOT_ROW = 0;
  static constexpr std::uint32_t ROW_BYTES = 256 * sizeof(DecodeStep);

  // The table's first byte, which the decoding loops keep in a register.
  const char* Bytes() const { return reinterpret_cast<const char*>(steps.get()); }
  // The step for byte from the state whose row starts at row.
  static const DecodeStep& StepAt(const char* table, std::uint32_t row, std::uint8_t byte) {
    return *reinterpret_cast<const DecodeStep*>(table + row +
                                                std::size_t{byte} * sizeof(DecodeStep));
  }

 private:
  std::unique_ptr<DecodeStep[]> steps;
};

}  // namespace quillory::reader
