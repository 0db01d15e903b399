#include "sort/RecordBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quillory {

RecordBuffer::~RecordBuffer() {
  std::free(bytes);
}

void RecordBuffer::Grow(std::size_t wanted) {
  const std::size_t grown = std::max(wanted, 2 * capacity);
  // realloc, because the C library moves a large block by remapping it.
  void* moved = std::realloc(bytes, grown + SLACK_BYTES);
  if (moved == nullptr) {
    throw std::bad_alloc();
  }
  bytes = static_cast<std::uint8_t*>(moved);
  capacity = grown;
}

}  // namespace quillory
