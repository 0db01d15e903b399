// A definition the record reader left on the source file instead of holding it: a long one,
// from a source that can be read again by position. Its record in memory is the headword,
// 0x00 and 0xFF alone (a kept record's definition is never empty), and the definition is read
// again from the file when the sorted stream is written.
#pragma once

#include <cstdint>

namespace quillory {

struct DefinitionOnFile {
  std::uint32_t recordOffset;  // where its record starts among the records in memory
  std::uint64_t position;      // of its first byte, from the source's start
  std::uint64_t length;        // its bytes, the line end excluded
};

}  // namespace quillory
