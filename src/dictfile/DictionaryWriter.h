// Assembles the dictionary file: header, masked title and description, tree table, offset
// table of absolute entry positions, and the coded entries.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "io/StdioFile.h"

namespace quillory {

struct DictionaryHead {
  std::uint32_t flags = 0;
  std::uint32_t entryCount = 0;
  std::string_view title;        // 1 to 127 bytes, none masking to the title's end byte
  std::string_view description;  // 1 to 1023 bytes, none masking to the description's end byte
};

// The header and the two texts with their end bytes, the first 18+T+D bytes of the file.
std::vector<std::uint8_t> DictionaryHeadBytes(const DictionaryHead& head);

// Writes the whole file to `output` and flushes it. The tree table's last byte is taken by
// the offset table's first. `offsetFile` holds each entry's start within `dataFile` as a
// native 32-bit value. Returns the file's length.
std::uint64_t WriteDictionaryFile(const DictionaryHead& head, StdioFile& treeFile,
                                  StdioFile& offsetFile, StdioFile& dataFile, StdioFile& output);

}  // namespace quillory
