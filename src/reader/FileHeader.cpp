/*
 * Checks a file's size and opening bytes in turn and yields the flags and entry count, or the
 * first failure with the byte position it concerns.
 */
#include "reader/FileHeader.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"
#include "format/FormatLimits.h"

namespace quillory::reader {
namespace {

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

Result<FileHeader> CheckFileHeader(std::span<const std::uint8_t> first, std::uint64_t fileSize) {
  if (fileSize >= FILE_SIZE_LIMIT) {
    return NotADictionary("file of 4 GiB or more: too large to be a dictionary", 0);
  }
  // Runs before the length check and compares only the bytes present: a one-byte file holding a
  // wrong byte is not a dictionary, while an empty one passes here and is reported as truncated.
  for (std::size_t i = 0; i < std::min<std::size_t>(first.size(), sizeof MAGIC); ++i) {
    if (first[i] != MAGIC[i]) {
      return NotADictionary("not a dictionary: the file does not start with 00 'QL' 00", i);
    }
  }
  // The fixed-position reads below rely on this check.
  if (first.size() < HEADER_SIZE) {
    return Truncated(
        "truncated: the header needs 16 bytes, the file has " + std::to_string(first.size()),
        first.size());
  }
  const std::uint32_t tag = ReadBE32(&first[sizeof MAGIC]);
  if (tag != FORMAT_TAG) {
    return NotADictionary("not a dictionary: format tag " + Hex(tag) + " is not " + Hex(FORMAT_TAG),
                          sizeof MAGIC);
  }
  FileHeader header{ReadBE32(&first[FLAGS_POSITION]), ReadBE32(&first[ENTRY_COUNT_POSITION])};
  // The message shows only the unknown bits, not the whole flags word.
  if ((header.flags & ~KNOWN_FLAGS) != 0) {
    return ReadError{"unknown flag bits " + Hex(header.flags & ~KNOWN_FLAGS), FLAGS_POSITION};
  }
  if (header.entryCount == 0) {
    return ReadError{"entry count is 0; a dictionary holds at least one entry",
                     ENTRY_COUNT_POSITION};
  }
  return header;
}

}  // namespace quillory::reader
