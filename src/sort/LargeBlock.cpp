#include "sort/LargeBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "sysfile/Sanitizers.h"

namespace quillory {
namespace {

// Reallocated blocks keep the sanitizer's checks.
constexpr bool RESERVE_ADDRESS_SPACE = !ADDRESS_SANITIZED;

constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{1} << 21;

}  // namespace

LargeBlock::~LargeBlock() {
#if defined(__linux__)
  if (mapping != nullptr) {
    munmap(mapping, mappingBytes);
    return;
  }
#endif
  std::free(bytes);
}

void LargeBlock::Reserve([[maybe_unused]] std::size_t mostBytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!RESERVE_ADDRESS_SPACE || bytes != nullptr) {
    return;
  }
  const std::size_t wanted = (mostBytes + SLACK_BYTES + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  // One large page more, to start on a large-page boundary.
  const std::size_t mapped = wanted + LARGE_PAGE;
  void* space = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (space == MAP_FAILED) {
    return;  // a limited address space, say: realloc will do
  }
  mapping = space;
  mappingBytes = mapped;
  const auto start = (reinterpret_cast<std::uintptr_t>(space) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  bytes = reinterpret_cast<std::uint8_t*>(start);
  capacity = wanted - SLACK_BYTES;
  madvise(bytes, wanted, MADV_HUGEPAGE);  // only advice: a refusal changes nothing
#endif
}

void LargeBlock::Grow(std::size_t wanted) {
  if (wanted <= capacity) {
    return;
  }
  if (mapping != nullptr) {
    throw std::bad_alloc();  // beyond the space set aside, which covers every use
  }
  const std::size_t grown = std::max(wanted, 2 * capacity);
  // realloc, because the C library moves a large block by remapping it rather than copying.
  void* moved = std::realloc(bytes, grown + SLACK_BYTES);
  if (moved == nullptr) {
    throw std::bad_alloc();
  }
  bytes = static_cast<std::uint8_t*>(moved);
  capacity = grown;
}

}  // namespace quillory
