// Whole entries decoded in two runs side by side, for loops over many entries held in memory.
// Decoding is a chain of table lookups (several symbols each, from a WindowTable), each waiting
// for the one before; two independent chains keep the processor busy while either waits, so two
// runs take little longer than one.
//
// This is only the fast path: it says whether each entry is sound, not what is wrong with it.
// A caller decodes an entry that fails again with DecodeEntry to learn the error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "reader/WindowTable.h"

namespace quillory::reader {

// Entries longer than this (coded) are decoded alone, as they come.
inline constexpr std::size_t PAIR_INPUT_BYTES = 4096;
// Room an entry of codedBytes needs to be decoded into: a byte codes at most 8 symbols, and the
// steps between two checks of the position may decode 4 × 6 symbols past the end before it is
// found unsound, each writing 8 bytes.
constexpr std::size_t OutputRoom(std::size_t codedBytes) {
  return 8 * codedBytes + 64;
}

struct WholeEntry {
  const std::uint8_t* begin = nullptr;  // its coded bytes, at most PAIR_INPUT_BYTES
  const std::uint8_t* end = nullptr;
  const std::uint8_t* limit = nullptr;  // the end of the memory holding them, end or later
  char* out = nullptr;  // OutputRoom(end - begin) bytes of room for headword + definition
  // Results: whether it is sound as DecodeEntry checks it, and where its parts end in out.
  bool sound = false;
  std::size_t headwordBytes = 0;
  std::size_t totalBytes = 0;  // headword + definition
};

// Decodes the entries of first one after another, and those of second one after another, the
// two runs side by side, so that neither chain waits for the other to start its next entry.
void DecodeWholeRuns(const WindowTable& table, std::span<WholeEntry> first,
                     std::span<WholeEntry> second);

}  // namespace quillory::reader
