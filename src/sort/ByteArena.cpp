#include "sort/ByteArena.h"

#include <algorithm>

namespace quillory {
namespace {

// Blocks double up to this size: small sources stay small, large ones make few blocks, and
// the untouched end of the last block costs address space rather than memory.
constexpr std::size_t kLargestBlock = std::size_t{1} << 26;
// A piece this large gets a block of its own, so that it does not strand the room left in
// the current block.
constexpr std::size_t kOwnBlockPiece = kLargestBlock / 8;

}  // namespace

char* ByteArena::Allocate(std::size_t count) {
  // Before the first block, even an empty piece starts one: callers may hand the pointer to
  // memcpy, which must not get null.
  if (next != nullptr && count <= room) {
    char* piece = next;
    next += count;
    room -= count;
    return piece;
  }
  if (count >= kOwnBlockPiece) {
    blocks.push_back(std::make_unique_for_overwrite<char[]>(count));
    return blocks.back().get();
  }
  const std::size_t blockBytes = std::max(count, nextBlockBytes);
  nextBlockBytes = std::min(nextBlockBytes * 2, kLargestBlock);
  blocks.push_back(std::make_unique_for_overwrite<char[]>(blockBytes));
  next = blocks.back().get() + count;
  room = blockBytes - count;
  return blocks.back().get();
}

}  // namespace quillory
