// The definition text of a StarDict or dictd dictionary: a `.dict` file read as it is, or a
// `.dict.dz` read through its dictzip chunk table, so that any stretch of the text costs the
// inflating of the chunks under it and never the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/InputFile.h"

namespace quillory {

class DictData {
 public:
  // Opens `path`; a name ending in ".dz" is read as dictzip. Throws RunFailure when the file
  // cannot be opened, or when its gzip header, chunk table or last chunk is damaged (a gzip
  // file without the dictzip table is refused too: it has no random access). Cost: the
  // header, and inflating the last chunk to learn the text's length.
  static DictData Open(const std::string& path);

  const std::string& Path() const { return file.Path(); }
  int Descriptor() const { return file.Descriptor(); }
  // Bytes of text, uncompressed.
  std::uint64_t Size() const { return size; }
  bool Compressed() const { return !chunkStarts.empty(); }

  // Replaces `out` with `length` bytes of the text from `offset`. Throws RunFailure when the
  // stretch passes the end of the text (naming `what`, the entry that asked for it) or when a
  // chunk under it does not inflate to its length. Cost: one read for a plain file; for
  // dictzip, inflating each chunk of the stretch not inflated by the previous call.
  void Read(std::uint64_t offset, std::uint64_t length, std::string& out, const std::string& what);

 private:
  explicit DictData(InputFile file) : file(std::move(file)) {}
  void ParseHeader();
  // Inflates chunk `index` into `chunk` unless it is there already.
  void LoadChunk(std::size_t index);

  InputFile file;
  std::uint64_t size = 0;
  // Dictzip: each chunk's first byte in the file, with the end of the last as a final element.
  std::vector<std::uint64_t> chunkStarts;
  std::uint32_t chunkLength = 0;  // of every chunk's text but the last
  std::string chunk;              // the text of the chunk last inflated
  std::size_t chunkIndex = SIZE_MAX;
  std::string compressed;  // reused between chunks
};

// One stretch of the text, read in pieces of at most PIECE_BYTES, so that an entry of any
// size costs no more memory than a piece. The data must outlive it, and be read by nothing
// else meanwhile.
class DictPieces {
 public:
  static constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;

  // `what` names the entry for messages. Precondition: the stretch lies within the text.
  DictPieces(DictData& data, std::uint64_t offset, std::uint64_t length, std::string what);

  // The bytes of the current piece not yet taken, reading the next piece when it is spent;
  // empty at the stretch's end. Valid until the next call.
  std::string_view Peek();
  // Takes the first `count` bytes Peek gave.
  void Take(std::size_t count) { at += count; }
  // Bytes taken so far, from the stretch's start.
  std::uint64_t Taken() const { return pieceStart + at; }
  std::uint64_t Length() const { return length; }

 private:
  DictData& data;
  std::uint64_t offset;
  std::uint64_t length;
  std::string what;
  std::string piece;
  std::uint64_t pieceStart = 0;  // of `piece` in the stretch
  std::size_t at = 0;            // bytes of `piece` taken
};

}  // namespace quillory
