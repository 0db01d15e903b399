// Every byte value's code, read off the tree; byte values without a leaf have empty codes.
#pragma once

#include <array>

#include "huffman/BitCode.h"
#include "huffman/HuffmanNode.h"

namespace quillory {

using CodeTable = std::array<BitCode, 256>;

CodeTable AssignCodes(const HuffmanNode& root);

}  // namespace quillory
