// Multi-byte integers of the dictionary file stand most significant byte first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillory {

inline void WriteBE32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

inline std::uint16_t ReadBE16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] << 8 | in[1]);
}

inline std::uint32_t ReadBE32(const std::uint8_t* in) {
  return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 |
         std::uint32_t{in[3]};
}

// A 32- or 64-bit value turned between native and most-significant-first byte order (one swap
// serves both ways).
template <typename Word>
constexpr Word SwapBigEndian(Word value) {
  static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
  if constexpr (std::endian::native == std::endian::big) {
    return value;
  } else if constexpr (sizeof(Word) == 8) {
    return __builtin_bswap64(value);
  } else {
    return __builtin_bswap32(value);
  }
}

// The first `count` (at most 8) bytes as a big-endian number, zero-filled on the right, so
// that comparing two such numbers compares the bytes in unsigned byte order.
inline std::uint64_t LoadBigEndian(const char* bytes, std::size_t count) {
  unsigned char word[8] = {};
  std::memcpy(word, bytes, count);
  std::uint64_t value;
  std::memcpy(&value, word, 8);
  return SwapBigEndian(value);
}

// The eight bytes from `at` as a big-endian number, for bit readers that keep the next bits of
// a stream in a register. Bytes at or past `limit` read as zero, so nothing past it is touched.
inline std::uint64_t ReadBE64Within(const std::uint8_t* at, const std::uint8_t* limit) {
  std::uint64_t value = 0;
  if (limit - at >= 8) {
    std::memcpy(&value, at, 8);
  } else if (limit > at) {
    std::memcpy(&value, at, static_cast<std::size_t>(limit - at));
  }
  return SwapBigEndian(value);
}

}  // namespace quillory
