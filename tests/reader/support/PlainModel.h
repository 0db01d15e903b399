// Plain reference models the reader is checked against: a one-bit-at-a-time decoder that
// walks the tree records in the file bytes, and the entry list as the compiler's rules give
// it (duplicates made unique with spaces, sorted under std::string's unsigned byte order).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/Entry.h"
#include "support/OrderModel.h"

namespace quillory::reader::testing {

// Decodes the bits [start, end) of file with the tree table at treeStart. Nothing when the
// bits do not form exactly headword 0x00 definition 0xFF with zero fill.
std::optional<Entry> SlowDecodeEntry(std::span<const std::uint8_t> file, std::size_t treeStart,
                                     std::size_t start, std::size_t end);

// The ordering key (support/OrderModel.h), under the name the reader's tests know.
using quillory::testing::OrderKey;

// Appends spaces to a headword while an equal key came before, then sorts by key.
std::vector<Entry> CompilerOrder(const std::vector<Entry>& source, bool ignoreCase);

}  // namespace quillory::reader::testing

namespace quillory::reader {

// An error as the tools print it, for the messages of failed checks.
inline std::string Describe(const ReadError& error) {
  return error.Describe();
}

}  // namespace quillory::reader
