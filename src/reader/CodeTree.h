// The code tree of a dictionary, read from its self-delimiting table of 3-byte preorder
// records, and checked to be a proper tree so decoding can neither cycle nor leave it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reader/ReadErrors.h"

namespace quillory::reader {

struct CodeTreeNode {
  bool leaf = false;
  std::uint8_t symbol = 0;  // leaves only
  std::uint16_t right = 0;  // internal nodes only; the left child is always the next record
};

struct CodeTree {
  std::vector<CodeTreeNode> nodes;  // record order, root first
  // Bytes of tree data in the file: 3 per record less the last record's third byte,
  // which the offset table overlaps.
  std::uint64_t tableBytes = 0;
};

// Reads the table that starts at tableStart in file.
Result<CodeTree> ParseCodeTree(std::span<const std::uint8_t> file, std::uint64_t tableStart);

}  // namespace quillory::reader
