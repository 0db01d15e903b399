// The 16-byte header that starts every non-empty dictionary file: magic, format tag, flags and
// entry count. Checked first, so that a file that is not a dictionary is refused after its
// first bytes.
#pragma once

#include <cstdint>
#include <span>

#include "reader/ReadErrors.h"

namespace quillory::reader {

struct FileHeader {
  std::uint32_t flags = 0;
  std::uint32_t entryCount = 0;
};

// first: the file's first bytes, at least 16 or all of the file when it is shorter;
// fileSize: the file's length, not 0 (the empty file is the empty dictionary).
Result<FileHeader> CheckFileHeader(std::span<const std::uint8_t> first, std::uint64_t fileSize);

}  // namespace quillory::reader
