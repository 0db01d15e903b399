// How often each byte value occurs in the sorted entry stream.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quillory {

using ByteFrequencies = std::array<std::int32_t, 256>;

// Adds the bytes of one piece of the stream to the counts.
inline void CountFrequencies(std::span<const std::uint8_t> bytes, ByteFrequencies& counts) {
  for (const std::uint8_t byte : bytes) {
    ++counts[byte];
  }
}

}  // namespace quillory
