// The code tree, built by repeatedly joining the two lightest nodes of a working list. Ties
// are decided by list position, which fixes every code and every byte of the file.
#pragma once

#include <cstdint>
#include <vector>

#include "huffman/ByteFrequencies.h"
#include "huffman/HuffmanNode.h"

namespace quillory {

class HuffmanTree {
 public:
  // Needs at least two byte values with a nonzero count.
  static HuffmanTree BuildTree(const ByteFrequencies& frequencies);

  HuffmanTree(HuffmanTree&&) = default;
  HuffmanTree(const HuffmanTree&) = delete;
  HuffmanTree& operator=(const HuffmanTree&) = delete;

  HuffmanNode& Root() { return *root; }
  const HuffmanNode& Root() const { return *root; }
  // Nodes of the tree, the working list's head not counted.

 private:
  HuffmanTree();
  template <typename... Args>
  HuffmanNode* NewNode(Args... args);
  // Leaves for the byte values that occur, in ascending byte order, behind the head.
  void ListLeaves(const ByteFrequencies& frequencies);
  HuffmanNode* TakeLightest();
  void PushFront(HuffmanNode* node);

  std::vector<HuffmanNode> nodes;  // never reallocated, so the links stay valid
  HuffmanNode* root = nullptr;     // the list's head while building, then the tree's root
  std::int32_t listLength = 0;
};

}  // namespace quillory
