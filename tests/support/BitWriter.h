// The tests' plain bit packer, which the entry encoder's output is checked against: packs bits
// gathered in a 64-bit word and finished bytes appended to a byte vector.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "huffman/BitCode.h"

namespace quillory {

class BitWriter {
 public:
  // Longest run WriteBits takes: with up to 7 bits pending, 57 still fit the word.
  static constexpr unsigned MAX_RUN_BITS = 56;

  explicit BitWriter(std::vector<std::uint8_t>& out) : out(out) {}

  void WriteBit(bool bit) { WriteBits(bit ? 1U : 0U, 1); }

  // Writes the low `count` bits of `bits`, highest first.
  // Precondition: 1 <= count <= MAX_RUN_BITS and no bit of `bits` above them set.
  void WriteBits(std::uint64_t bits, unsigned count) {
    assert(count >= 1 && count <= MAX_RUN_BITS && (bits >> count) == 0);
    accumulator |= bits << (64 - bitCount - count);
    bitCount += count;
    while (bitCount >= 8) {
      out.push_back(static_cast<std::uint8_t>(accumulator >> 56));
      accumulator <<= 8;
      bitCount -= 8;
    }
  }

  // Fills the byte under construction with zero bits; nothing when none is pending.
  void PadToByte() {
    if (bitCount != 0) {
      out.push_back(static_cast<std::uint8_t>(accumulator >> 56));
      accumulator = 0;
      bitCount = 0;
    }
  }

  unsigned PendingBits() const { return bitCount; }

 private:
  std::vector<std::uint8_t>& out;
  std::uint64_t accumulator = 0;  // pending bits at the top, the rest zero
  unsigned bitCount = 0;          // 0 to 7 between calls
};

// Writes every bit of `code`, first to last.
inline void WriteCode(BitWriter& writer, const BitCode& code) {
  for (unsigned first = 0; first < code.Length(); first += BitWriter::MAX_RUN_BITS) {
    const unsigned count = code.Length() - first < BitWriter::MAX_RUN_BITS
                               ? code.Length() - first
                               : BitWriter::MAX_RUN_BITS;
    writer.WriteBits(code.Bits(first, count), count);
  }
}

}  // namespace quillory
