// Lookup tables that decode a whole input byte per step: for each internal node of the code
// tree and each byte value, the symbols that byte completes when decoding starts at that node.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "reader/CodeTree.h"

namespace quillory::reader {

// 16 bytes, so a step never straddles a cache line.
struct alignas(16) DecodeStep {
  std::array<std::uint8_t, 8> symbols{};  // a code is at least one bit long, so 8 at most
  std::uint8_t symbolCount = 0;
  // Set when the byte completes the 0xFF that ends an entry; the walk stops there and
  // bitsUsed counts the bits up to and including that code. The rest of the byte is fill.
  bool ended = false;
  std::uint8_t bitsUsed = 8;
  // Set when ended or when a 0x00 is among the symbols: only such steps need a decoder to
  // look at their symbols one by one; every other step is copied whole.
  bool special = false;
  std::uint16_t next = 0;  // the state (internal node number) to carry to the next byte
};

class DecodeTable {
 public:
  explicit DecodeTable(const CodeTree& tree);

  // State 0 is the root.
  const DecodeStep& Step(std::uint16_t state, std::uint8_t byte) const {
    return steps[std::size_t{state} * 256 + byte];
  }

 private:
  std::vector<DecodeStep> steps;
};

}  // namespace quillory::reader
