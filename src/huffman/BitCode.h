// The code of one byte value: the branches from the root to its leaf, root first, 0 for
// left and 1 for right. Up to 256 bits, since a tree of 256 leaves can be 255 deep.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

namespace quillory {

class BitCode {
 public:
  static constexpr unsigned MAX_BITS = 256;

  void Append(bool bit) {
    assert(length < MAX_BITS);
    if (bit) {
      words[length / 64] |= std::uint64_t{1} << (63 - length % 64);
    }
    ++length;
  }

  unsigned Length() const { return length; }
  bool Bit(unsigned index) const { return (words[index / 64] >> (63 - index % 64)) & 1U; }

  // Bits first .. first+count-1 as the low `count` bits of the result, the first one highest.
  // Precondition: 1 <= count <= 64 and first + count <= Length().
  std::uint64_t Bits(unsigned first, unsigned count) const {
    const unsigned word = first / 64;
    const unsigned offset = first % 64;
    std::uint64_t bits = words[word] << offset;
    if (offset + count > 64) {
      bits |= words[word + 1] >> (64 - offset);
    }
    return bits >> (64 - count);
  }

 private:
  std::array<std::uint64_t, MAX_BITS / 64> words{};
  std::uint16_t length = 0;
};

}  // namespace quillory
