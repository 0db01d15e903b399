// Multi-byte integers of the dictionary file are written most significant byte first.
#pragma once

#include <cstdint>

namespace quillory {

inline void WriteBE32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace quillory
