// A node of the code tree; while the tree is built the same nodes also form the working list.
#pragma once

#include <cstdint>

namespace quillory {

struct HuffmanNode {
  std::uint8_t symbol = 0;  // leaves only
  std::uint16_t id = 0;     // preorder number, given when the tree table is written
  std::int32_t weight = 0;  // occurrences of symbol, or the sum of the children's weights
  bool internal = false;
  HuffmanNode* left = nullptr;   // code bit 0
  HuffmanNode* right = nullptr;  // code bit 1
  HuffmanNode* prev = nullptr;   // working-list links, meaningless once taken out
  HuffmanNode* next = nullptr;

  HuffmanNode() = default;  // the working list's head
  HuffmanNode(std::uint8_t symbol, std::int32_t weight) : symbol(symbol), weight(weight) {}
  HuffmanNode(HuffmanNode* left, HuffmanNode* right)
      : weight(left->weight + right->weight), internal(true), left(left), right(right) {}
};

}  // namespace quillory
