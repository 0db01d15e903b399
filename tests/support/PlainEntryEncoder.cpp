/*
 * Packs each byte's code into whole bytes, closing an entry at every 0xFF.
 */
#include "support/PlainEntryEncoder.h"

namespace quillory::testing {

PlainCoding PlainEncode(const CodeTable& codes, std::string_view stream) {
  PlainCoding result;
  std::uint8_t accumulator = 0;
  unsigned bitCount = 0;
  auto writeBit = [&](bool bit) {
    if (bit) {
      // The first bit goes to 0x80; with bitCount 3 the next goes to 0x10.
      accumulator = static_cast<std::uint8_t>(accumulator | (0x80U >> bitCount));
    }
    if (++bitCount == 8) {
      result.data.push_back(accumulator);
      accumulator = 0;
      bitCount = 0;
    }
  };
  std::uint64_t start = 0;
  for (const char c : stream) {
    const auto byte = static_cast<std::uint8_t>(c);
    for (unsigned i = 0; i < codes[byte].Length(); ++i) {
      writeBit(codes[byte].Bit(i));
    }
    if (byte == 0xFF) {
      // With three bits pending, five zeros complete the byte; with none, nothing is added. So the
      // next entry starts on a byte boundary.
      while (bitCount != 0) {
        writeBit(false);
      }
      result.offsets.push_back(start);
      start = result.data.size();
    }
  }
  return result;
}

}  // namespace quillory::testing
