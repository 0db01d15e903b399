// The code tree in serial form: 3-byte records in preorder, root first. An internal record
// holds its right child's record number (big-endian); its left child is the next record.
#pragma once

#include <cstdint>
#include <vector>

#include "huffman/HuffmanNode.h"

namespace quillory {

// Gives every node below `node` its preorder number, starting at `counter`.
void NumberNodes(HuffmanNode& node, std::uint16_t& counter);
// Appends the records of the subtree at `node`; its nodes must be numbered.
void WriteNodeRecords(const HuffmanNode& node, std::vector<std::uint8_t>& table);
// Numbers the tree from 0 and returns its whole table.
std::vector<std::uint8_t> TreeTableBytes(HuffmanNode& root);

}  // namespace quillory
