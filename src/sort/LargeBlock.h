// One block of memory for the sorter's bulk data, which grows without being copied: the
// source's bytes as they were read, in which the records are formed, and the sort items.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillory {

class LargeBlock {
 public:
  // Bytes past Capacity() that may always be read, so that a record's key can be loaded a
  // word at a time up to its 0x00 wherever it ends.
  static constexpr std::size_t SLACK_BYTES = 8;

  LargeBlock() = default;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  ~LargeBlock();

  // Sets aside address space for `mostBytes`, where the system allows, backed by large pages
  // as it is touched; then the block never moves and filling it costs a page fault every
  // 2 MiB rather than every 4 KiB. Without it the block grows by reallocation, which the C
  // library does for large blocks by remapping, not copying. Call before the first Grow.
  void Reserve(std::size_t mostBytes);

  // Makes the capacity at least `bytes`, keeping the content. Throws std::bad_alloc.
  void Grow(std::size_t bytes);

  std::uint8_t* Data() { return bytes; }
  const std::uint8_t* Data() const { return bytes; }
  std::size_t Capacity() const { return capacity; }

 private:
  std::uint8_t* bytes = nullptr;
  std::size_t capacity = 0;
  // The mapping when the space was set aside, else empty: the block came from realloc.
  void* mapping = nullptr;
  std::size_t mappingBytes = 0;
};

}  // namespace quillory
