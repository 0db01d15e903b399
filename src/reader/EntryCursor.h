// An entry decoded a bounded piece at a time, the state kept between calls: what the public
// EntryCursor runs. The byte decoder of EntryStreams (one table step per coded byte), with
// its checks and error positions, stopped wherever the caller's room runs out and resumed
// there, so no call decodes more than it hands on.
#pragma once

#include <quillory/reader.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reader/DecodeTable.h"
#include "reader/EntryShape.h"
#include "reader/FileSource.h"

namespace quillory::reader {

class EntryStepper {
 public:
  explicit EntryStepper(EntrySpan span) : span(span), position(span.start) {}

  // Appends at most most (1 or more) bytes of one part to out; the part they belong to in
  // part. 0 once the entry has ended with every check passed. An error (positioned as
  // StreamEntry positions it, not yet naming the entry) ends the stepping: later calls give
  // it again (a failed read is tried again). Cost: one table step per coded byte stepped over, a
  // pread of at most INPUT_PIECE_BYTES where the bytes are not in memory. Memory: that piece, once.
  Result<std::size_t> Next(const DecodeTable& table, const FileSource& source, std::string& out,
                           std::size_t most, EntryPart& part);

 private:
  // The coded bytes from position on, at least one; read with pread into coded when needed.
  Result<std::span<const std::uint8_t>> Input(const FileSource& source);
  // Hands on the pending symbol; false at a fault (then in fault). stop: the call ends here
  // (the end, or the headword's end after some of its bytes).
  bool Take(std::uint8_t symbol, std::string& out, std::size_t& appended, bool& stop);

  EntrySpan span;
  std::uint64_t position;  // the next coded byte to step over
  std::uint32_t row = DecodeTable::ROOT_ROW;
  // The symbols of the last step not yet handed on, and that step's byte and bits.
  std::array<std::uint8_t, 8> pending{};
  std::uint8_t pendingCount = 0;
  std::uint8_t pendingAt = 0;
  std::uint8_t stepByte = 0;
  std::uint8_t stepBits = 0;
  EntryPart current = EntryPart::Headword;
  std::uint64_t headwordBytes = 0;
  std::uint64_t definitionBytes = 0;
  bool ended = false;
  EntryFault fault = EntryFault::None;
  std::vector<std::uint8_t> coded;  // a piece read with pread
  std::uint64_t codedFrom = 0;      // where coded starts in the file
};

}  // namespace quillory::reader
