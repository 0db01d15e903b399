#include "reader/DecodeTable.h"

#include "format/DictionaryFormat.h"

namespace quillory::reader {
namespace {

// Fills the steps of one row that start with the bits in prefix (bitsDone of them), walking
// the tree from node with the symbols completed so far in step. Bits shared by many bytes are
// walked once.
class RowFiller {
 public:
  RowFiller(const CodeTree& tree, const std::vector<std::uint32_t>& rowOfRecord)
      : tree(tree), rowOfRecord(rowOfRecord) {}

  void Fill(DecodeStep* row, unsigned prefix, int bitsDone, std::size_t node,
            const DecodeStep& step) const {
    if (bitsDone == 8) {
      row[prefix] = step;
      row[prefix].nextRow = rowOfRecord[node];
      return;
    }
    for (unsigned bit = 0; bit < 2; ++bit) {
      const unsigned bits = prefix << 1 | bit;
      const std::size_t child = bit != 0 ? tree.nodes[node].right : node + 1;
      if (!tree.nodes[child].leaf) {
        Fill(row, bits, bitsDone + 1, child, step);
        continue;
      }
      DecodeStep next = step;
      const std::uint8_t symbol = tree.nodes[child].symbol;
      next.symbols[next.symbolCount++] = symbol;
      next.special = next.special || symbol == ENTRY_SEPARATOR;
      if (symbol != ENTRY_TERMINATOR) {
        Fill(row, bits, bitsDone + 1, 0, next);
        continue;
      }
      // The entry ends here: every value of the remaining (fill) bits gives this step.
      next.ended = true;
      next.special = true;
      next.bitsUsed = static_cast<std::uint8_t>(bitsDone + 1);
      next.nextRow = DecodeTable::ROOT_ROW;
      const int fillBits = 8 - (bitsDone + 1);
      for (unsigned fill = 0; fill < (1U << fillBits); ++fill) {
        row[bits << fillBits | fill] = next;
      }
    }
  }

 private:
  const CodeTree& tree;
  const std::vector<std::uint32_t>& rowOfRecord;
};

}  // namespace

DecodeTable::DecodeTable(const CodeTree& tree) {
  // Internal nodes are numbered densely in record order, so the root is state 0.
  std::vector<std::uint32_t> rowOfRecord(tree.nodes.size(), 0);
  std::vector<std::size_t> recordOfState;
  for (std::size_t record = 0; record < tree.nodes.size(); ++record) {
    if (!tree.nodes[record].leaf) {
      rowOfRecord[record] = static_cast<std::uint32_t>(recordOfState.size() * 256);
      recordOfState.push_back(record);
    }
  }
  steps.resize(recordOfState.size() * 256);
  const RowFiller filler(tree, rowOfRecord);
  for (std::size_t state = 0; state < recordOfState.size(); ++state) {
    filler.Fill(&steps[state * 256], 0, 0, recordOfState[state], DecodeStep{});
  }
}

}  // namespace quillory::reader
