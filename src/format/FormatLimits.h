// The sizes the dictionary file can describe: weights are signed 32-bit and positions 32-bit.
#pragma once

#include <cstdint>

namespace quillory {

// The sorted entries (headword, 0x00, definition, 0xFF per entry) must stay below this.
inline constexpr std::uint64_t SORTED_STREAM_LIMIT = std::uint64_t{1} << 31;
// The whole dictionary file must stay below this.
inline constexpr std::uint64_t FILE_SIZE_LIMIT = std::uint64_t{1} << 32;

// Length of a dictionary file with the given parts; the tree table and the offset table
// share one byte.
constexpr std::uint64_t DictionaryFileSize(std::uint64_t titleBytes, std::uint64_t descriptionBytes,
                                           std::uint64_t treeRecords, std::uint64_t entryCount,
                                           std::uint64_t entryDataBytes) {
  return 17 + titleBytes + descriptionBytes + 3 * treeRecords + 4 * entryCount + entryDataBytes;
}

constexpr bool FileSizeFits(std::uint64_t fileBytes) {
  return fileBytes < FILE_SIZE_LIMIT;
}

}  // namespace quillory
