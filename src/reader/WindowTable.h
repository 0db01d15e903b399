// A table that decodes several whole symbols per step: indexed by the next WINDOW_BITS bits of
// a stream at a code's start, it gives the symbols whose codes lie wholly in those bits. Steps
// take no state from one another beyond the bit position, so a decoder keeps the bits in a
// register and each step waits only for the table load before it.
//
// A step never holds a 0x00 or 0xFF past its first symbol: it stops before them, so a decoder
// looks at the step whose first symbol is one of them alone (First), which also says where
// such a symbol's code ends. Codes longer than the window (up to 255 bits in a crafted file)
// are walked bit by bit in the tree (WalkCode).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "reader/CodeTree.h"

namespace quillory::reader {

struct WindowStep {
  std::uint8_t symbols[6];
  std::uint8_t count;  // 0 when the first symbol is a 0x00 or 0xFF, or its code is longer
  std::uint8_t bits;   // the bits those symbols take
};

struct FirstSymbol {
  std::uint8_t symbol;
  std::uint8_t bits;  // its code's length; 0 when longer than the window
};

class WindowTable {
 public:
  static constexpr unsigned WINDOW_BITS = 12;
  static constexpr std::uint32_t SIZE = std::uint32_t{1} << WINDOW_BITS;

  // Cost: 2 × 4096 walks of at most WINDOW_BITS edges each, a few tens of microseconds.
  explicit WindowTable(const CodeTree& tree);

  // window: the next WINDOW_BITS bits, the first in the highest place.
  const WindowStep& Step(std::uint32_t window) const { return steps[window]; }
  const FirstSymbol& First(std::uint32_t window) const { return firsts[window]; }

  // The symbol whose code starts at bit `bit` of bytes [begin, end), most significant bit
  // first, and the bit after its code; nothing when the bytes end inside it.
  struct Walked {
    std::uint8_t symbol;
    std::uint64_t next;
  };
  std::optional<Walked> WalkCode(const std::uint8_t* begin, const std::uint8_t* end,
                                 std::uint64_t bit) const;

 private:
  std::unique_ptr<WindowStep[]> steps;
  std::unique_ptr<FirstSymbol[]> firsts;
  std::vector<CodeTreeNode> nodes;
};

}  // namespace quillory::reader
