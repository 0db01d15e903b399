#include "huffman/HuffmanTree.h"

#include <stdexcept>

namespace quillory {
namespace {

// 256 leaves, 255 internal nodes and the list's head.
constexpr std::size_t MAX_NODES = 512;

}  // namespace

HuffmanTree::HuffmanTree() {
  nodes.reserve(MAX_NODES);
}

template <typename... Args>
HuffmanNode* HuffmanTree::NewNode(Args... args) {
  return &nodes.emplace_back(args...);
}

void HuffmanTree::ListLeaves(const ByteFrequencies& frequencies) {
  root = NewNode();
  listLength = 0;
  HuffmanNode* last = root;
  for (int value = 0; value < 256; ++value) {
    if (frequencies[value] > 0) {
      HuffmanNode* leaf = NewNode(static_cast<std::uint8_t>(value), frequencies[value]);
      leaf->prev = last;
      last->next = leaf;
      last = leaf;
      ++listLength;
    }
  }
}

// The first of the lightest nodes in list order: newer internal nodes stand before older
// ones, and those before the leaves, which stand in byte order.
HuffmanNode* HuffmanTree::TakeLightest() {
  HuffmanNode* candidate = root->next;
  for (HuffmanNode* node = candidate; node != nullptr; node = node->next) {
    if (node->weight < candidate->weight) {
      candidate = node;
    }
  }
  candidate->prev->next = candidate->next;
  if (candidate->next != nullptr) {
    candidate->next->prev = candidate->prev;
  }
  --listLength;
  return candidate;
}

void HuffmanTree::PushFront(HuffmanNode* node) {
  ++listLength;
  node->prev = root;
  node->next = root->next;
  root->next->prev = node;
  root->next = node;
}

HuffmanTree HuffmanTree::BuildTree(const ByteFrequencies& frequencies) {
  HuffmanTree tree;
  tree.ListLeaves(frequencies);
  const std::int32_t leaves = tree.listLength;
  if (leaves < 2) {
    throw std::invalid_argument("a code tree needs at least two byte values");
  }
  for (std::int32_t step = 0; step < leaves - 2; ++step) {
    HuffmanNode* lighter = tree.TakeLightest();
    HuffmanNode* heavier = tree.TakeLightest();
    tree.PushFront(tree.NewNode(lighter, heavier));
  }
  // The last two nodes are joined in list order, not by weight.
  HuffmanNode* first = tree.root->next;
  tree.root = tree.NewNode(first, first->next);
  return tree;
}

}  // namespace quillory
