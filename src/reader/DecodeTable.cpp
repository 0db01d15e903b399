#include "reader/DecodeTable.h"

#include <cstring>
#include <memory>

#include "format/DictionaryFormat.h"

namespace quillory::reader {
namespace {

// The walk of four input bits from one state: the table is built from these, two per byte,
// so each tree edge is walked 16 times per state instead of 256 times.
struct NibbleStep {
  std::uint8_t symbols[4] = {};
  std::uint8_t symbolCount = 0;
  std::uint8_t bitsUsed = 4;  // up to and including the 0xFF end, when ended
  bool ended = false;
  bool special = false;    // ended, or a 0x00 among the symbols
  std::uint16_t next = 0;  // the state after the four bits
};

}  // namespace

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
  const std::size_t states = recordOfState.size();

  std::vector<NibbleStep> nibbles(states * 16);
  for (std::size_t state = 0; state < states; ++state) {
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      NibbleStep& step = nibbles[state * 16 + nibble];
      std::size_t node = recordOfState[state];
      for (int bit = 3; bit >= 0; --bit) {
        node = ((nibble >> bit) & 1U) != 0 ? tree.nodes[node].right : node + 1;
        if (!tree.nodes[node].leaf) {
          continue;
        }
        const std::uint8_t symbol = tree.nodes[node].symbol;
        step.symbols[step.symbolCount++] = symbol;
        node = 0;
        step.special = step.special || symbol == ENTRY_SEPARATOR;
        if (symbol == ENTRY_TERMINATOR) {
          step.ended = true;
          step.special = true;
          step.bitsUsed = static_cast<std::uint8_t>(4 - bit);
          break;
        }
      }
      step.next = stateOfRecord[node];
    }
  }

  // Every step is written below, so the table is not cleared first.
  steps = std::make_unique_for_overwrite<DecodeStep[]>(states * 256);
  for (std::size_t state = 0; state < states; ++state) {
    for (unsigned high = 0; high < 16; ++high) {
      const NibbleStep& first = nibbles[state * 16 + high];
      for (unsigned low = 0; low < 16; ++low) {
        DecodeStep& step = steps[state * 256 + (high << 4 | low)];
        std::memcpy(step.symbols.data(), first.symbols, 4);
        step.symbolCount = first.symbolCount;
        if (first.ended) {  // the low bits are fill
          step.bitsUsed = first.bitsUsed;
          step.special = true;
          step.nextRow = ROOT_ROW;
          continue;
        }
        const NibbleStep& second = nibbles[std::size_t{first.next} * 16 + low];
        std::memcpy(step.symbols.data() + first.symbolCount, second.symbols, 4);
        step.symbolCount = static_cast<std::uint8_t>(first.symbolCount + second.symbolCount);
        step.bitsUsed = static_cast<std::uint8_t>(4 + second.bitsUsed);
        step.special = first.special || second.special;
        step.nextRow = second.ended ? ROOT_ROW : std::uint32_t{second.next} * ROW_BYTES;
      }
    }
  }
}

}  // namespace quillory::reader
