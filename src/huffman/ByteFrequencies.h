// How often each byte value occurs in the sorted entry stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace quillory {

using ByteFrequencies = std::array<std::int32_t, 256>;

// Adds the bytes of one piece of the stream to the counts. Four tables take turns, so that
// runs of one byte value do not wait on each other's increments; the piece must be below
// 2^32 bytes.
inline void CountFrequencies(std::span<const std::uint8_t> bytes, ByteFrequencies& counts) {
  std::uint32_t tables[4][256] = {};
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    ++tables[0][word & 0xFF];
    ++tables[1][(word >> 8) & 0xFF];
    ++tables[2][(word >> 16) & 0xFF];
    ++tables[3][(word >> 24) & 0xFF];
    ++tables[0][(word >> 32) & 0xFF];
    ++tables[1][(word >> 40) & 0xFF];
    ++tables[2][(word >> 48) & 0xFF];
    ++tables[3][word >> 56];
  }
  for (; at != end; ++at) {
    ++tables[0][*at];
  }
  for (int value = 0; value < 256; ++value) {
    counts[value] += static_cast<std::int32_t>(tables[0][value] + tables[1][value] +
                                               tables[2][value] + tables[3][value]);
  }
}

}  // namespace quillory
