// The fixed values of the dictionary file format, shared by the writer and the reader.
#pragma once

#include <cstdint>

namespace quillory {

// Header flags. No other bit is ever set in a file.
inline constexpr std::uint32_t FLAG_IGNORE_CASE =
    0x1;                                          // headwords ordered with ASCII capitals folded
inline constexpr std::uint32_t FLAG_GBK = 0x100;  // text is GBK; only recorded, never acted on
inline constexpr std::uint32_t KNOWN_FLAGS = FLAG_IGNORE_CASE | FLAG_GBK;

// Bytes 0 to 3 of every file: 0x00, "QL", 0x00.
inline constexpr std::uint8_t MAGIC[4] = {0x00, 'Q', 'L', 0x00};
inline constexpr std::uint32_t FORMAT_TAG = 5081008;  // 0x004D87B0, bytes 4 to 7

inline constexpr std::size_t HEADER_SIZE = 16;
inline constexpr std::size_t FLAGS_POSITION = 8;
inline constexpr std::size_t ENTRY_COUNT_POSITION = 12;

// XORed into every title and description byte and nothing else. 0x0A, because the one
// description byte that would mask to the end byte 0x00 is then the line feed, which no
// source line holds.
inline constexpr std::uint8_t TEXT_MASK = 0x0A;
inline constexpr std::uint8_t TITLE_END = 0xFF;        // written unmasked after the title
inline constexpr std::uint8_t DESCRIPTION_END = 0x00;  // written unmasked after the description

inline constexpr std::size_t MAX_TITLE_BYTES = 127;
inline constexpr std::size_t MAX_DESCRIPTION_BYTES = 1023;

// Separator and terminator of an entry's decoded bytes: headword 0x00 definition 0xFF.
inline constexpr std::uint8_t ENTRY_SEPARATOR = 0x00;
inline constexpr std::uint8_t ENTRY_TERMINATOR = 0xFF;

// Tree table records are three bytes: kind, then a big-endian right-child id or the leaf symbol.
inline constexpr std::size_t TREE_RECORD_SIZE = 3;
inline constexpr std::uint8_t TREE_RECORD_LEAF = 0x00;
inline constexpr std::uint8_t TREE_RECORD_INTERNAL = 0x01;

}  // namespace quillory
