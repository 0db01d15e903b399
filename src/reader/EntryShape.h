// The shape every entry must have, checked the same way by every decoder: a non-empty headword,
// one 0x00, a non-empty definition, the 0xFF end in the entry's last byte and zero fill after
// it. The decoders' loops meet the 0x00 and the 0xFF and ask AtSeparator and AtEnd, which answer
// with an EntryFault, a byte-sized code, so that a search probing many entries composes no
// message; EntryError composes the ReadError once, where the answer leaves the reader's
// internals.
#pragma once

#include <quillory/reader.h>

#include <cstdint>

namespace quillory::reader {

// Where an entry's coded bytes lie in the file: [start, end), not empty, inside the file.
struct EntrySpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

enum class EntryFault : std::uint8_t {
  None,
  EmptyHeadword,    // a 0x00 before any headword byte
  NoSeparator,      // the 0xFF end before any 0x00
  SecondSeparator,  // a 0x00 in the definition
  EmptyDefinition,  // the 0xFF end right after the 0x00
  FillNotZero,      // a bit after the 0xFF's code, in its byte, is set
  EndsEarly,        // bytes follow the one that holds the 0xFF's code
  NoEnd,            // the entry's bytes end before its 0xFF, or inside a code
};

// At a 0x00, after headwordBytes headword bytes; separated: a 0x00 came before it.
constexpr EntryFault AtSeparator(bool separated, std::uint64_t headwordBytes) {
  if (separated) {
    return EntryFault::SecondSeparator;
  }
  return headwordBytes == 0 ? EntryFault::EmptyHeadword : EntryFault::None;
}

// At the 0xFF end. lastByte is the byte that holds the last bit of its code, followed in it by
// fillBits (0 to 7) fill bits; lastOfEntry says whether that byte is the entry's last.
constexpr EntryFault AtEnd(std::uint8_t lastByte, unsigned fillBits, bool lastOfEntry,
                           bool separated, std::uint64_t definitionBytes) {
  if ((lastByte & ((1U << fillBits) - 1)) != 0) {
    return EntryFault::FillNotZero;
  }
  if (!lastOfEntry) {
    return EntryFault::EndsEarly;
  }
  if (!separated) {
    return EntryFault::NoSeparator;
  }
  return definitionBytes == 0 ? EntryFault::EmptyDefinition : EntryFault::None;
}

// "damaged entry: ..." for a fault other than None, positioned as every decoder positions it:
// at the entry's start for the faults of its parts, at endByte (the byte holding the 0xFF's
// code) for FillNotZero, the byte after it for EndsEarly, and the entry's end for NoEnd.
ReadError EntryError(EntryFault fault, EntrySpan span, std::uint64_t endByte = 0);

}  // namespace quillory::reader
