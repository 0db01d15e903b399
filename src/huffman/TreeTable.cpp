/*
 * Serialises a finished code tree in two walks of the same order, node, left subtree, right
 * subtree. Numbering must finish first, because a record names its right child before that child's
 * own record is written.
 */
#include "huffman/TreeTable.h"

#include "format/DictionaryFormat.h"

namespace quillory {

void NumberNodes(HuffmanNode& node, std::uint16_t& counter) {
  node.id = counter++;
  if (node.internal) {
    NumberNodes(*node.left, counter);
    NumberNodes(*node.right, counter);
  }
}

void WriteNodeRecords(const HuffmanNode& node, std::vector<std::uint8_t>& table) {
  if (!node.internal) {
    table.insert(table.end(), {TREE_RECORD_LEAF, node.symbol, 0x00});
    return;
  }
  // If the root's left child is a leaf, its right child is number 2 and the root's record ends in
  // 0x00, 0x02.
  const std::uint16_t rightId = node.right->id;
  table.insert(table.end(), {TREE_RECORD_INTERNAL, static_cast<std::uint8_t>(rightId >> 8),
                             static_cast<std::uint8_t>(rightId & 0xFF)});
  WriteNodeRecords(*node.left, table);
  WriteNodeRecords(*node.right, table);
}

std::vector<std::uint8_t> TreeTableBytes(HuffmanNode& root) {
  std::uint16_t counter = 0;
  NumberNodes(root, counter);
  std::vector<std::uint8_t> table;
  table.reserve(static_cast<std::size_t>(counter) * TREE_RECORD_SIZE);
  WriteNodeRecords(root, table);
  return table;
}

}  // namespace quillory
