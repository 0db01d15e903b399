/*
 * Expands a code tree into two tables indexed by 12 bits of input, one for runs of symbols and one
 * for the first symbol alone, and walks the tree bit by bit for a single code of any length. Both
 * ways go from a node to the next one in the vector on a 0 bit and to its stored right index on a
 * 1.
 */
#include "reader/WindowTable.h"

#include "format/DictionaryFormat.h"

namespace quillory::reader {

WindowTable::WindowTable(const CodeTree& tree)
    : steps(std::make_unique<WindowStep[]>(SIZE)),
      firsts(std::make_unique<FirstSymbol[]>(SIZE)),
      nodes(tree.nodes) {
  for (std::uint32_t window = 0; window < SIZE; ++window) {
    WindowStep& step = steps[window];
    std::size_t node = 0;
    unsigned used = 0;  // bits of the window walked
    for (unsigned bit = 0; bit < WINDOW_BITS; ++bit) {
      const bool one = ((window >> (WINDOW_BITS - 1 - bit)) & 1U) != 0;
      node = one ? nodes[node].right : node + 1;
      if (!nodes[node].leaf) {
        continue;
      }
      const std::uint8_t symbol = nodes[node].symbol;
      node = 0;
      // Still 0 only at the window's first leaf. A window that reaches no leaf keeps the zeroed
      // entry, whose bits of 0 sends no symbol.
      if (used == 0) {
        firsts[window] = {symbol, static_cast<std::uint8_t>(bit + 1)};
      }
      // With a one-bit code the seventh leaf stops here, leaving count 6 and bits 6.
      if (symbol == ENTRY_SEPARATOR || symbol == ENTRY_TERMINATOR ||
          step.count == sizeof step.symbols) {
        break;  // only First tells of these, alone
      }
      step.symbols[step.count++] = symbol;
      used = bit + 1;
      step.bits = static_cast<std::uint8_t>(used);
    }
  }
}

std::optional<WindowTable::Walked> WindowTable::WalkCode(const std::uint8_t* begin,
                                                         const std::uint8_t* end,
                                                         std::uint64_t bit) const {
  const auto totalBits = static_cast<std::uint64_t>(end - begin) * 8;
  std::size_t node = 0;
  // A proper tree: every walk from the root reaches a leaf within 255 edges.
  while (bit < totalBits) {
    const bool one = ((begin[bit / 8] >> (7 - bit % 8)) & 1U) != 0;
    ++bit;
    node = one ? nodes[node].right : node + 1;
    if (nodes[node].leaf) {
      return Walked{nodes[node].symbol, bit};
    }
  }
  // The bytes ended before a leaf, or bit was already at their end.
  return std::nullopt;
}

}  // namespace quillory::reader
