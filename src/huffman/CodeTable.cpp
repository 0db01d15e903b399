/*
 * Walks the tree depth first and stores at each leaf's symbol the branches taken to reach it.
 */
#include "huffman/CodeTable.h"

namespace quillory {
namespace {

void Visit(const HuffmanNode& node, BitCode code, CodeTable& table) {
  if (!node.internal) {
    table[node.symbol] = code;
    return;
  }
  // Copied before `code` gains its left bit.
  BitCode rightCode = code;
  code.Append(false);
  rightCode.Append(true);
  Visit(*node.left, code, table);
  Visit(*node.right, rightCode, table);
}

}  // namespace

CodeTable AssignCodes(const HuffmanNode& root) {
  CodeTable table{};
  Visit(root, BitCode{}, table);
  return table;
}

}  // namespace quillory
