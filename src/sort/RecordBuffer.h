// The kept entries of a source as records (key, 0x00, definition, 0xFF), one after another
// in one block of memory that holds the source's bytes as they were read: a record is formed
// where its lines were read, so no entry is copied again, and is named by its 32-bit offset.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillory {

class RecordBuffer {
 public:
  // Bytes past Capacity() that may always be read, so that a key can be loaded a word at a
  // time up to its 0x00 wherever it ends.
  static constexpr std::size_t SLACK_BYTES = 8;

  RecordBuffer() = default;
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;
  ~RecordBuffer();

  // Makes the capacity at least `bytes`, at least doubling it, keeping the content. Large
  // blocks are moved by remapping their pages, not copied, so growing costs neither time nor
  // a second copy of the records. Throws std::bad_alloc.
  void Grow(std::size_t bytes);

  std::uint8_t* Data() { return bytes; }
  const std::uint8_t* Data() const { return bytes; }
  std::size_t Capacity() const { return capacity; }

 private:
  std::uint8_t* bytes = nullptr;
  std::size_t capacity = 0;
};

}  // namespace quillory
