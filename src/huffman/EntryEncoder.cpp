#include "huffman/EntryEncoder.h"

#include "format/DictionaryFormat.h"

namespace quillory {

EntryEncoder::EntryEncoder(const CodeTable& codes) : codes(codes) {
  for (int value = 0; value < 256; ++value) {
    const BitCode& code = codes[value];
    if (code.Length() >= 1 && code.Length() <= BitWriter::kMaxRunBits) {
      packedBits[value] = code.Bits(0, code.Length());
      packedLength[value] = static_cast<std::uint8_t>(code.Length());
    }
  }
}

void EntryEncoder::EncodeEntries(std::span<const std::uint8_t> stream) {
  for (const std::uint8_t byte : stream) {
    if (packedLength[byte] != 0) {
      writer.WriteBits(packedBits[byte], packedLength[byte]);
    } else {
      WriteCode(writer, codes[byte]);
    }
    if (byte == ENTRY_TERMINATOR) {
      writer.PadToByte();
      offsets.push_back(relativeOffset);
      relativeOffset = DataBytes();
    }
  }
}

void EntryEncoder::TakeData() {
  takenBytes += data.size();
  data.clear();
}

}  // namespace quillory
