// A batch of whole entries held in memory, decoded as two runs side by side, for loops over
// many entries (ForEach). Decoding is a chain of table lookups (several symbols each, from a
// WindowTable), each waiting for the one before; two independent chains keep the processor
// busy while either waits, so two runs take little longer than one.
//
// This is the fast path: each entry gets the fault of its shape (EntryShape.h), not a message.
// A caller decodes an entry that has one again with DecodeEntryInMemory, which composes the
// error from the same checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "reader/EntryShape.h"
#include "reader/WindowTable.h"

namespace quillory::reader {

// Entries longer than this (coded) are decoded alone, as they come.
inline constexpr std::size_t BATCH_ENTRY_MAX_BYTES = 4096;
// Room an entry of codedBytes needs to be decoded into: a byte codes at most 8 symbols, and the
// steps between two checks of the position may decode 4 × 6 symbols past the end before it is
// found unsound, each writing 8 bytes.
constexpr std::size_t BatchOutputRoom(std::size_t codedBytes) {
  return 8 * codedBytes + 64;
}

struct BatchEntry {
  const std::uint8_t* begin = nullptr;  // its coded bytes, at most BATCH_ENTRY_MAX_BYTES
  const std::uint8_t* end = nullptr;
  const std::uint8_t* limit = nullptr;  // the end of the memory holding them, end or later
  char* out = nullptr;  // BatchOutputRoom(end - begin) bytes of room for headword + definition
  // Results: the fault of its shape (None when sound), and where its parts end in out.
  EntryFault fault = EntryFault::NoEnd;
  std::size_t headwordBytes = 0;
  std::size_t totalBytes = 0;  // headword + definition
};

// Decodes the entries of first one after another, and those of second one after another, the
// two runs side by side, so that neither chain waits for the other to start its next entry.
void DecodeBatch(const WindowTable& table, std::span<BatchEntry> first,
                 std::span<BatchEntry> second);

}  // namespace quillory::reader
