// Asking the processor to start loading memory that a search reads a little later, so that
// its waits overlap instead of following one another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillory::reader {

inline constexpr std::size_t CACHE_LINE_BYTES = 64;

// Every cache line that holds a byte of [from, from + bytes). A hint only: nothing is read,
// and nothing happens to an address that is not mapped.
inline void PrefetchBytes(const void* from, std::size_t bytes) {
  const auto first = reinterpret_cast<std::uintptr_t>(from) & ~(CACHE_LINE_BYTES - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(from) + bytes;
  for (std::uintptr_t line = first; line < end; line += CACHE_LINE_BYTES) {
    __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
}

}  // namespace quillory::reader
