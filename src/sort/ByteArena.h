// Storage for many small byte strings: blocks that never move once made, so a piece handed
// out stays where it is for the arena's life and growing never copies what is stored.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quillory {

class ByteArena {
 public:
  // `count` contiguous bytes, uninitialised.
  char* Allocate(std::size_t count);

 private:
  std::vector<std::unique_ptr<char[]>> blocks;
  char* next = nullptr;
  std::size_t room = 0;
  std::size_t nextBlockBytes = std::size_t{1} << 16;
};

}  // namespace quillory
