// Storage for bulk reads and writes, left uninitialised: zeroing a megabyte first would cost
// more than the small files that most runs handle.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace quillory {

// The size of every bulk read and write. Fuzz builds make it tiny, so that small inputs
// already cross many chunk edges.
#if defined(QUILLORY_CHUNK_BYTES)
inline constexpr std::size_t CHUNK_BYTES = QUILLORY_CHUNK_BYTES;
#else
inline constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;
#endif

class ChunkBuffer {
 public:
  explicit ChunkBuffer(std::size_t size = CHUNK_BYTES)
      : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size(size) {}

  std::span<std::uint8_t> Span() { return {bytes.get(), size}; }
  std::uint8_t* Data() { return bytes.get(); }
  std::size_t Size() const { return size; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size;
};

}  // namespace quillory
