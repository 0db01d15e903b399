// Splits a source file into lines with the same rules on every platform: LF ends a line,
// CR LF reads as LF, a lone CR is an ordinary byte, and a byte 0x1A ends the input.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "io/ChunkBuffer.h"
#include "io/StdioFile.h"

namespace quillory {

class LineReader {
 public:
  explicit LineReader(StdioFile& source, std::size_t bufferBytes = CHUNK_BYTES);

  // Replaces `line` with the next line, without its line end; at the end of the input the
  // line is whatever is left, possibly empty. Bytes past `keepAtMost` are consumed but not
  // stored; the result is false when that happened. A read error throws RunFailure.
  bool ReadLine(std::string& line,
                std::size_t keepAtMost = std::numeric_limits<std::size_t>::max());

  // Reads the next line as ReadLine does, but hands it to `take` in pieces as they come from
  // the buffer instead of storing it: joined, the pieces are the line. Nothing of the line is
  // kept here, so a line of any length is read in the buffer's memory. Empty pieces are not
  // passed on; an empty line gives no call.
  void ReadLineInPieces(const std::function<void(std::string_view piece)>& take);

  // Hands on the input that follows the lines read so far, unsplit, for a reader that splits
  // it itself by the same rules: first what the buffer holds, then straight from the file, up
  // to into.size() bytes a call. Returns 0 at the end of the file, or at once when a line read
  // has reached the end of the input. A read error throws RunFailure.
  std::size_t ReadRest(std::span<std::uint8_t> into);

  // True once a read has run into the end of the input: a last line that ends in LF does not
  // yet reach it, the read after it does.
  bool AtEnd() const { return atEnd; }

 private:
  bool Refill();
  // The one reading loop behind both ways to read a line.
  template <typename TakePiece>
  void ReadPieces(TakePiece&& take);

  StdioFile& source;
  ChunkBuffer buffer;
  std::size_t next = 0;
  std::size_t limit = 0;
  bool atEnd = false;
};

}  // namespace quillory
