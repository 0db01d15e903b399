// Whole entries decoded and checked (EntryShape.h), handed to a sink in pieces of at most
// STREAM_PIECE_BYTES, so memory does not grow with the entry. Errors are positioned in the file.
#pragma once

#include <quillory/reader.h>

#include <cstdint>

#include "reader/DecodeTable.h"
#include "reader/EntryShape.h"
#include "reader/FileSource.h"
#include "reader/WindowTable.h"

namespace quillory::reader {

// From any source, a byte per step. Cost: one table lookup per coded byte, pieces of
// INPUT_PIECE_BYTES read with pread where the bytes are not in memory.
Result<StreamedEntry> DecodeEntry(const DecodeTable& table, const FileSource& source,
                                  EntrySpan span, EntrySink& sink);

// The same from a file whose bytes are all in memory (size of them), several symbols per step,
// with the same bytes handed on, checks, errors and positions.
Result<StreamedEntry> DecodeEntryInMemory(const WindowTable& table, const std::uint8_t* memory,
                                          std::uint64_t size, EntrySpan span, EntrySink& sink);

}  // namespace quillory::reader
