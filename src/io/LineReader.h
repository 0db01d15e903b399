// Splits a source file into lines with the same rules on every platform: LF ends a line,
// CR LF reads as LF, a lone CR is an ordinary byte, and a byte 0x1A ends the input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/ChunkBuffer.h"
#include "io/StdioFile.h"

namespace quillory {

// Where a byte 0x1A ended the input.
struct EndOfTextMark {
  std::uint64_t position = 0;  // of the 0x1A, counted in bytes from the file's start
  std::uint64_t line = 0;      // the line it stood on, counted from 1
};

// The bytes a file holds after its 0x1A: exactly, or at least as many when the file is a pipe
// or a device, which cannot tell its size.
struct BytesAfterMark {
  std::uint64_t count = 0;
  bool exact = true;
};

class LineReader {
 public:
  explicit LineReader(StdioFile& source, std::size_t bufferBytes = CHUNK_BYTES);

  // Replaces `line` with the next line, without its line end; at the end of the input the
  // line is whatever is left, possibly empty. The whole line is held, so this is for inputs
  // whose lines are bounded (a tab file's); a source's lines go through ReadLineInPieces or
  // ReadRest. A read error throws RunFailure.
  void ReadLine(std::string& line);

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

  // Lines ended by an LF so far, by ReadLine and ReadLineInPieces.
  std::uint64_t LinesEnded() const { return linesEnded; }
  // Bytes taken from the file so far, whether or not they have been handed on yet.
  std::uint64_t BytesFromFile() const { return fileBytes; }
  // Where the next byte ReadRest hands on stands, counted in bytes from where this reader
  // began: the file's position then, for a file read from its start.
  std::uint64_t RestPosition() const { return fileBytes - (limit - next); }

  // For a reader of ReadRest's bytes that found a byte 0x1A at `index` of the last piece,
  // on line `line`: the input ends there, and EndMark says where.
  void EndInRest(std::size_t index, std::uint64_t line);
  // Where a byte 0x1A ended the input, if one did.
  const std::optional<EndOfTextMark>& EndMark() const { return endMark; }
  // How many bytes follow the 0x1A in the file. Precondition: EndMark() holds a mark. A pipe
  // is read at most once more, and only when nothing after the mark has been read yet, so
  // that a source that never ends cannot hold the run. A failure throws RunFailure.
  BytesAfterMark CountBytesAfterMark();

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
  std::uint64_t fileBytes = 0;
  std::uint64_t linesEnded = 0;
  std::uint64_t lastRestStart = 0;  // where the last piece ReadRest handed on began
  std::optional<EndOfTextMark> endMark;
};

}  // namespace quillory
