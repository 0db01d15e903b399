// Decodes one entry's bit stream, touching only that entry's bytes, and insists on the exact
// shape the compiler writes: headword 0x00 definition 0xFF, zero fill, nothing after.
#pragma once

#include <cstdint>
#include <span>

#include "reader/DecodeTable.h"
#include "reader/Entry.h"
#include "reader/Outcome.h"

namespace quillory::reader {

// data is the entry's bytes; position is where they start in the file, for error positions.
Outcome<Entry> DecodeEntry(const DecodeTable& table, std::span<const std::uint8_t> data,
                           std::uint64_t position);

}  // namespace quillory::reader
