// The loops of the byte decoders (DecodeTable: one input byte per step), shared by the headword
// probes and the streaming of whole entries: where the coded bytes come from, the copy of plain
// steps, and the one symbol step that hands each symbol of a step to the caller's rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "reader/DecodeTable.h"
#include "reader/EntryShape.h"
#include "reader/FileSource.h"

namespace quillory::reader {

// Coded bytes are read with pread in pieces of at most this many bytes (from memory, at once).
inline constexpr std::size_t INPUT_PIECE_BYTES = 16 * 1024;
// Most headwords take fewer coded bytes than this, so a probe with pread reads little.
inline constexpr std::size_t FIRST_HEADWORD_READ = 64;
// A step writes all eight of its symbol bytes, whatever its count, so buffers keep 8 spare.
inline constexpr std::size_t BYTE_STEP_BYTES = 8;

// Calls consume(bytes, position) for successive pieces of the span's coded bytes while it
// returns true: the first piece firstRead bytes long at most, the others INPUT_PIECE_BYTES.
// Returns the bytes consumed, or the error of a read.
template <class Consume>
Result<std::uint64_t> ForEachPiece(const FileSource& source, EntrySpan span, std::size_t firstRead,
                                   Consume&& consume) {
  if (source.Memory() != nullptr) {
    consume(std::span<const std::uint8_t>(source.Memory() + span.start, span.end - span.start),
            span.start);
    return span.end - span.start;
  }
  std::uint8_t scratch[INPUT_PIECE_BYTES];
  std::size_t readSize = firstRead;
  for (std::uint64_t position = span.start; position < span.end;) {
    const std::size_t length = std::min<std::uint64_t>(readSize, span.end - position);
    auto piece = source.Read(position, length, scratch);
    if (!piece.Ok()) {
      return piece.Error();
    }
    position += length;
    if (!consume(piece.Value(), position - length)) {
      return position - span.start;
    }
    readSize = INPUT_PIECE_BYTES;
  }
  return span.end - span.start;
}

// Where a run of plain steps stopped.
struct PlainProgress {
  std::size_t consumed = 0;  // input bytes stepped over
  std::size_t produced = 0;  // symbols written
  std::uint32_t row = 0;     // where the next byte's step is found
};

// The hot loop of the byte decoders: steps over input bytes from row while their steps are
// plain (no 0x00, no end) and out has room for a whole step. Everything lives in locals, so
// the byte stores cannot make the compiler reload the table or the counters.
inline PlainProgress PlainSteps(const char* steps, const std::uint8_t* in, std::size_t inLength,
                                char* out, std::size_t outRoom, std::uint32_t row) {
  std::size_t i = 0;
  std::size_t produced = 0;
  while (i < inLength && produced + BYTE_STEP_BYTES <= outRoom) {
    const DecodeStep& step = DecodeTable::StepAt(steps, row, in[i]);
    if (step.special) {
      break;
    }
    std::memcpy(out + produced, step.symbols.data(), BYTE_STEP_BYTES);
    produced += step.symbolCount;
    row = step.nextRow;
    ++i;
  }
  return {i, produced, row};
}

// The one symbol step: hands the symbols of bytes [in, end), decoded from row, to
// onSymbol(symbol) -> bool while it returns true. False where onSymbol stopped; true when the
// bytes ran out first, row then being where the next byte's step is found.
template <class OnSymbol>
inline bool StepSymbols(const char* steps, std::uint32_t& row, const std::uint8_t* in,
                        const std::uint8_t* end, OnSymbol&& onSymbol) {
  for (; in < end; ++in) {
    const DecodeStep& step = DecodeTable::StepAt(steps, row, *in);
    for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
      if (!onSymbol(step.symbols[k])) {
        return false;
      }
    }
    row = step.nextRow;
  }
  return true;
}

}  // namespace quillory::reader
