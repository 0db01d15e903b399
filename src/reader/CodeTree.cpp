#include "reader/CodeTree.h"

#include <array>
#include <string>

#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"

namespace quillory::reader {
namespace {

// Ids are 16 bits wide, so no table can name more records than this.
constexpr std::size_t MAX_RECORDS = 65536;

std::string RecordName(std::size_t record) {
  return "tree record " + std::to_string(record);
}

}  // namespace

Result<CodeTree> ParseCodeTree(std::span<const std::uint8_t> file, std::uint64_t tableStart) {
  CodeTree tree;
  // Internal nodes whose right subtree has not begun yet, deepest last. After a leaf the next
  // record must be the right child of the deepest of them, which is what its stored id says.
  std::vector<std::size_t> awaitingRight;
  std::array<bool, 256> seenSymbol{};
  bool previousWasLeaf = false;

  for (std::size_t record = 0;; ++record) {
    const std::uint64_t position = tableStart + TREE_RECORD_SIZE * record;
    if (record == MAX_RECORDS) {
      return ReadError{"tree table does not end within 65536 records", position};
    }
    // Only the first two bytes of the last record are the tree's own; the third is checked
    // below once the record is known not to be the last.
    if (position + 2 > file.size()) {
      return Truncated("truncated: tree table runs past the end of the file", file.size());
    }
    if (previousWasLeaf) {
      const std::size_t parent = awaitingRight.back();
      awaitingRight.pop_back();
      if (tree.nodes[parent].right != record) {
        return ReadError{RecordName(parent) + " names right child " +
                             std::to_string(tree.nodes[parent].right) + " but its right subtree " +
                             "starts at record " + std::to_string(record),
                         tableStart + TREE_RECORD_SIZE * parent + 1};
      }
    }

    const std::uint8_t kind = file[position];
    if (kind == TREE_RECORD_INTERNAL) {
      if (position + 3 > file.size()) {
        return Truncated("truncated: tree table runs past the end of the file", file.size());
      }
      const std::uint16_t right = ReadBE16(&file[position + 1]);
      if (right <= record + 1) {
        return ReadError{RecordName(record) + " names right child " + std::to_string(right) +
                             ", which does not lie after its left child",
                         position + 1};
      }
      tree.nodes.push_back({false, 0, right});
      awaitingRight.push_back(record);
      previousWasLeaf = false;
      continue;
    }
    if (kind != TREE_RECORD_LEAF) {
      return ReadError{RecordName(record) + " has kind byte " + std::to_string(kind) +
                           ", neither leaf (0) nor internal (1)",
                       position};
    }
    if (record == 0) {
      return ReadError{"tree table starts with a leaf; its root must be internal", position};
    }
    const std::uint8_t symbol = file[position + 1];
    if (seenSymbol[symbol]) {
      return ReadError{RecordName(record) + " repeats symbol " + std::to_string(symbol),
                       position + 1};
    }
    seenSymbol[symbol] = true;
    tree.nodes.push_back({true, symbol, 0});
    previousWasLeaf = true;
    if (awaitingRight.empty()) {
      tree.tableBytes = TREE_RECORD_SIZE * (record + 1) - 1;
      return tree;
    }
    if (position + 3 > file.size()) {
      return Truncated("truncated: tree table runs past the end of the file", file.size());
    }
    if (file[position + 2] != 0) {
      return ReadError{RecordName(record) + " is a leaf whose third byte is not 0", position + 2};
    }
  }
}

}  // namespace quillory::reader
