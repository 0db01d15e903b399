#include "reader/DecodeTable.h"

#include "format/DictionaryFormat.h"

namespace quillory::reader {

DecodeTable::DecodeTable(const CodeTree& tree) {
  // Internal nodes are numbered densely in record order, so the root is state 0.
  std::vector<std::uint16_t> stateOfRecord(tree.nodes.size(), 0);
  std::vector<std::size_t> recordOfState;
  for (std::size_t record = 0; record < tree.nodes.size(); ++record) {
    if (!tree.nodes[record].leaf) {
      stateOfRecord[record] = static_cast<std::uint16_t>(recordOfState.size());
      recordOfState.push_back(record);
    }
  }

  steps.resize(recordOfState.size() * 256);
  for (std::size_t state = 0; state < recordOfState.size(); ++state) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      DecodeStep& step = steps[state * 256 + byte];
      std::size_t node = recordOfState[state];
      for (int bit = 7; bit >= 0; --bit) {
        const bool one = (byte >> bit) & 1U;
        node = one ? tree.nodes[node].right : node + 1;
        if (!tree.nodes[node].leaf) {
          continue;
        }
        const std::uint8_t symbol = tree.nodes[node].symbol;
        step.symbols[step.symbolCount++] = symbol;
        node = 0;
        if (symbol == ENTRY_SEPARATOR) {
          step.special = true;
        }
        if (symbol == ENTRY_TERMINATOR) {
          step.ended = true;
          step.special = true;
          step.bitsUsed = static_cast<std::uint8_t>(8 - bit);
          break;
        }
      }
      step.next = stateOfRecord[node];
    }
  }
}

}  // namespace quillory::reader
