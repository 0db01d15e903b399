// Entry coding by the rule as written, one bit per call into an 8-bit accumulator: the
// yardstick the entry encoder's tests compare against and its benchmark measures against.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "huffman/CodeTable.h"

namespace quillory::testing {

struct PlainCoding {
  std::vector<std::uint8_t> data;
  std::vector<std::uint64_t> offsets;  // where each entry's bit stream starts in `data`
};

// Every byte's code, bit by bit from the top of each byte down; zero fill after each 0xFF.
PlainCoding PlainEncode(const CodeTable& codes, std::string_view stream);

}  // namespace quillory::testing
