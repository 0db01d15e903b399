/*
 * Checks the stored form of the tree byte by byte. Each node is a record of three bytes: 01 and
 * the right child's id for an inner node, or 00, the byte value and 00 for a leaf. Ids count in
 * preorder from 0 at the root, so a left child needs no id: it is the next record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "huffman/HuffmanTree.h"
#include "huffman/TreeTable.h"

namespace quillory {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes TableOf(std::string_view stream) {
  ByteFrequencies counts{};
  CountFrequencies({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()}, counts);
  HuffmanTree tree = HuffmanTree::BuildTree(counts);
  return TreeTableBytes(tree.Root());
}

TEST(TreeTable, WritesRecordsInPreorderWithBigEndianRightIds) {
  EXPECT_EQ(TableOf("a\0b\xFF"s),
            (Bytes{0x01, 0x00, 0x04, 0x01, 0x00, 0x03, 0x00, 0x62, 0x00, 0x00, 0xFF,
                   0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x61, 0x00}));
  EXPECT_EQ(TableOf("b\0ab\xFF"s),
            (Bytes{0x01, 0x00, 0x06, 0x01, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x01, 0x00,
                   0x05, 0x00, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x62, 0x00}));
  EXPECT_EQ(TableOf("a\0b\xFF"
                    "c\0dd\xFF"s),
            (Bytes{0x01, 0x00, 0x08, 0x01, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x01, 0x00,
                   0x05, 0x00, 0x63, 0x00, 0x01, 0x00, 0x07, 0x00, 0x61, 0x00, 0x00,
                   0x62, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00}));
}

TEST(TreeTable, IdsFrom256ShowTheirHighByte) {
  // A right child numbered 300: a left subtree of 299 nodes below the root.
  std::vector<HuffmanNode> nodes;
  // The nodes point at one another inside the vector. Without room reserved for all 300, growth
  // would move them and leave those pointers dangling.
  nodes.reserve(400);
  HuffmanNode* left = &nodes.emplace_back(std::uint8_t{1}, 1);
  // Each round adds a leaf and an inner node: 1 + 149 * 2 = 299 nodes on the left.
  for (int i = 0; i < 149; ++i) {
    HuffmanNode* leaf = &nodes.emplace_back(static_cast<std::uint8_t>(i + 2), 1);
    left = &nodes.emplace_back(left, leaf);
  }
  HuffmanNode* right = &nodes.emplace_back(std::uint8_t{200}, 1);
  HuffmanNode root(left, right);
  const Bytes table = TreeTableBytes(root);
  // Read after the table is made, as that call numbers the nodes. 300 is 0x012C, hence the bytes
  // 01 2C.
  EXPECT_EQ(right->id, 300);
  EXPECT_EQ((Bytes{table[0], table[1], table[2]}), (Bytes{0x01, 0x01, 0x2C}));
  EXPECT_EQ(table.size(), 301U * 3);
}

}  // namespace
}  // namespace quillory
