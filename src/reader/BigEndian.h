// Big-endian integers at a position of a byte span; callers check the bounds first.
#pragma once

#include <cstdint>
#include <span>

namespace quillory::reader {

inline std::uint16_t ReadUint16(std::span<const std::uint8_t> bytes, std::uint64_t position) {
  return static_cast<std::uint16_t>((bytes[position] << 8) | bytes[position + 1]);
}

inline std::uint32_t ReadUint32(std::span<const std::uint8_t> bytes, std::uint64_t position) {
  return (std::uint32_t{bytes[position]} << 24) | (std::uint32_t{bytes[position + 1]} << 16) |
         (std::uint32_t{bytes[position + 2]} << 8) | std::uint32_t{bytes[position + 3]};
}

}  // namespace quillory::reader
