#include "reader/EntryDecoder.h"

#include <string>

#include "format/DictionaryFormat.h"

namespace quillory::reader {
namespace {

Outcome<Entry> SplitEntry(const std::string& decoded, std::uint64_t position) {
  const std::size_t separator = decoded.find(static_cast<char>(ENTRY_SEPARATOR));
  if (separator == std::string::npos) {
    return FormatError{"damaged entry: no 0x00 between headword and definition", position};
  }
  if (decoded.find(static_cast<char>(ENTRY_SEPARATOR), separator + 1) != std::string::npos) {
    return FormatError{"damaged entry: more than one 0x00", position};
  }
  if (separator == 0) {
    return FormatError{"damaged entry: empty headword", position};
  }
  if (separator + 1 == decoded.size()) {
    return FormatError{"damaged entry: empty definition", position};
  }
  return Entry{decoded.substr(0, separator), decoded.substr(separator + 1)};
}

}  // namespace

Outcome<Entry> DecodeEntry(const DecodeTable& table, std::span<const std::uint8_t> data,
                           std::uint64_t position) {
  std::string decoded;
  std::uint16_t state = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const DecodeStep& step = table.Step(state, data[i]);
    decoded.append(step.symbols.begin(), step.symbols.begin() + step.symbolCount);
    if (!step.ended) {
      state = step.next;
      continue;
    }
    const unsigned fillMask = (1U << (8 - step.bitsUsed)) - 1;
    if ((data[i] & fillMask) != 0) {
      return FormatError{"damaged entry: fill bits after the 0xFF end are not zero", position + i};
    }
    if (i + 1 != data.size()) {
      return FormatError{"damaged entry: ends before the next entry starts", position + i + 1};
    }
    decoded.pop_back();  // the 0xFF end itself
    return SplitEntry(decoded, position);
  }
  return FormatError{"damaged entry: no 0xFF end before the next entry or the end of the file",
                     position + data.size()};
}

}  // namespace quillory::reader
