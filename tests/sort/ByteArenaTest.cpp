#include "sort/ByteArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quillory {
namespace {

TEST(ByteArena, PiecesStayIntactWhileTheArenaGrows) {
  ByteArena arena;
  // Sizes from empty to past the largest block, so that pieces land in the current block,
  // start new blocks, and get blocks of their own between ordinary ones.
  std::vector<std::size_t> sizes = {0, 1, 7, 65536, 65537, 3, 9 << 20, 5, 70 << 20, 1, 1 << 20};
  for (int i = 0; i < 20000; ++i) {
    sizes.push_back(static_cast<std::size_t>(i % 97));
  }
  std::vector<std::pair<char*, std::size_t>> pieces;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    char* piece = arena.Allocate(sizes[i]);
    std::memset(piece, static_cast<int>(i % 251), sizes[i]);
    pieces.emplace_back(piece, sizes[i]);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& [piece, size] = pieces[i];
    ASSERT_EQ(std::string(piece, size), std::string(size, static_cast<char>(i % 251))) << i;
  }
}

}  // namespace
}  // namespace quillory
