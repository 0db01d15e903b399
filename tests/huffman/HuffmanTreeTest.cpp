/*
 * Pins down the exact shape of the Huffman tree, not just its code lengths, since ties between
 * equal weights could be settled in several ways. Streams are counted, built into a tree and
 * turned into codes that are compared as strings of 0 and 1. Further tests cover the smallest and
 * the fullest tree and a very deep one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "huffman/CodeTable.h"
#include "huffman/HuffmanTree.h"
#include "huffman/TreeTable.h"

namespace quillory {
namespace {

using namespace std::string_literals;

ByteFrequencies CountOf(std::string_view stream) {
  ByteFrequencies counts{};
  CountFrequencies({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()}, counts);
  return counts;
}

// Code of every byte value that has one, as a string of '0' and '1'.
std::map<int, std::string> CodesOf(std::string_view stream) {
  // Kept in a variable because Root() is used in a later statement.
  const HuffmanTree tree = HuffmanTree::BuildTree(CountOf(stream));
  const CodeTable table = AssignCodes(tree.Root());
  std::map<int, std::string> codes;
  for (int value = 0; value < 256; ++value) {
    // A value without a code has length 0, so the inner loop does not run and the map gets no
    // entry for it.
    for (unsigned i = 0; i < table[value].Length(); ++i) {
      codes[value] += table[value].Bit(i) ? '1' : '0';
    }
  }
  return codes;
}

struct TreeCase {
  std::string name;
  std::string stream;
  std::map<int, std::string> codes;
};

TEST(HuffmanTree, DecidesTiesByListPosition) {
  // A 0 is a step to the left and a 1 to the right. In the second case 0xFF joins the node over
  // 0x00 and 'a' to weigh 3, yet takes the 0 side of the root although 'b' weighs 2.
  const std::vector<TreeCase> cases = {
      {"four leaves of weight 1",
       "a\0b\xFF"s,
       {{0x62, "00"}, {0xFF, "01"}, {0x00, "10"}, {0x61, "11"}}},
      {"a new internal node beats a leaf of equal weight; the root joins by list order",
       "b\0ab\xFF"s,
       {{0xFF, "00"}, {0x00, "010"}, {0x61, "011"}, {0x62, "1"}}},
      {"all weights 2",
       "a\0a\xFF"
       "b\0b\xFF"s,
       {{0x62, "00"}, {0xFF, "01"}, {0x00, "10"}, {0x61, "11"}}},
      {"two entries",
       "a\0b\xFF"
       "c\0dd\xFF"s,
       {{0xFF, "00"}, {0x00, "10"}, {0x64, "11"}, {0x63, "010"}, {0x61, "0110"}, {0x62, "0111"}}},
  };
  for (const TreeCase& c : cases) {
    EXPECT_EQ(CodesOf(c.stream), c.codes) << c.name;
  }
}

TEST(HuffmanTree, TwoByteValuesJoinUnderTheRootLowerFirst) {
  // Value 5 weighs 3 and value 9 weighs 1: the lower value goes left, not the lighter one.
  EXPECT_EQ(CodesOf("\x05\x05\x05\x09"), (std::map<int, std::string>{{5, "0"}, {9, "1"}}));
}

TEST(HuffmanTree, EveryByteValueGivesTheFullTree) {
  std::string stream;
  for (int value = 0; value < 256; ++value) {
    stream.append(static_cast<std::size_t>(1 + value % 7), static_cast<char>(value));
  }
  HuffmanTree tree = HuffmanTree::BuildTree(CountOf(stream));
  EXPECT_EQ(tree.Root().weight, static_cast<std::int32_t>(stream.size()));
  EXPECT_EQ(TreeTableBytes(tree.Root()).size(), 1533U);  // 511 nodes of three bytes
}

TEST(HuffmanTree, RefusesFewerThanTwoByteValues) {
  // A lone leaf would be the root itself, and its code would have no bits.
  EXPECT_THROW(HuffmanTree::BuildTree(CountOf("aaaa")), std::invalid_argument);
}

// Fibonacci weights make the deepest tree there is: one leaf per level.
TEST(HuffmanTree, FibonacciWeightsGiveCodesLongerThan32Bits) {
  ByteFrequencies counts{};
  std::int32_t previous = 1;
  std::int32_t current = 1;
  for (int value = 0; value < 40; ++value) {
    // The weights run 1, 2, 3, 5, 8. The leaves joined so far weigh less than the leaf after next
    // (1 + 2 + 3 = 6, between 5 and 8), so each join adds one leaf to the same growing subtree.
    // Forty leaves thus reach depth 39.
    counts[static_cast<std::size_t>(value)] = current;
    const std::int32_t next = previous + current;
    previous = current;
    current = next;
  }
  const HuffmanTree tree = HuffmanTree::BuildTree(counts);
  const CodeTable codes = AssignCodes(tree.Root());
  EXPECT_EQ(codes[0].Length(), 39U);
  EXPECT_EQ(codes[1].Length(), 39U);
  EXPECT_EQ(codes[39].Length(), 1U);
}

}  // namespace
}  // namespace quillory
