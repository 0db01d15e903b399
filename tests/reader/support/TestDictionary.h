// Test-side writer of dictionary files: a small prefix-code encoder and file assembler,
// written apart from the compiler so reader tests can make any file they need, including
// files damaged in one chosen way between coding and assembly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/Entry.h"

namespace quillory::reader::testing {

using Bytes = std::vector<std::uint8_t>;

enum class TreeShape {
  Huffman,  // frequency-built, short codes
  Chain,    // every internal node has a leaf on the left: codes as long as the symbol count - 1
};

struct CodeBook {
  Bytes treeTable;                     // every record in full, 3 bytes each
  std::array<std::string, 256> codes;  // "0"/"1" text per symbol; empty when absent
};

// A code for the bytes that occur in streams (all 256 byte values when allSymbols).
CodeBook MakeCodeBook(const std::vector<std::string>& streams, TreeShape shape,
                      bool allSymbols = false);

// The bits of stream under book, most significant bit first, zero fill to a whole byte.
Bytes EncodeStream(const CodeBook& book, std::string_view stream);

// headword 0x00 definition 0xFF.
std::string EntryStream(const Entry& entry);

// The file: header, masked texts, tree table (its last byte overlapped), offsets, entries.
Bytes AssembleFile(std::string_view title, std::string_view description, std::uint32_t flags,
                   const CodeBook& book, const std::vector<Bytes>& entryBlobs);

struct DictionaryPlan {
  std::string title = "T";
  std::string description = "D";
  std::uint32_t flags = 0;
  std::vector<Entry> entries;  // written in this order
  TreeShape shape = TreeShape::Huffman;
  bool allSymbols = false;
};

Bytes BuildDictionary(const DictionaryPlan& plan);

}  // namespace quillory::reader::testing
