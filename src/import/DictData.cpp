/*
 * Maps offsets in a dictionary's text to bytes on disk, directly for a plain file and through a
 * table of chunk positions for a dictzip file. Opening a dictzip file turns its gzip header into
 * that table, then inflates the last chunk, whose length completes the text's size. Reads check
 * their range against that size and divide the offset by the chunk length to find the chunk. They
 * share one buffer with the chunk last inflated, so consecutive reads within a chunk inflate it
 * once. DictPieces hands out a long stretch through such reads.
 */
#include "import/DictData.h"

#include <zlib.h>

#include <cstring>

#include "io/RunFailure.h"

namespace quillory {
namespace {

// The size test must come first: for a text shorter than the ending, the subtraction would wrap
// around.
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::uint32_t LittleEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8));
}

// Frees zlib's state on every path out of an inflate.
struct Inflater {
  Inflater() {
    // Negative window bits select raw deflate: a chunk is a slice from the middle of the gzip
    // member's data, with no header of its own.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~Inflater() { inflateEnd(&stream); }
  // zlib's internal state points back at its z_stream, so a copy would be unusable and would also
  // end the same state twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream stream{};
};

}  // namespace

DictData DictData::Open(const std::string& path) {
  // Starts with no chunk table, which is what marks a file as plain; only ParseHeader fills one
  // in.
  DictData data{InputFile(path)};
  if (EndsWith(path, ".dz")) {
    data.ParseHeader();
  } else {
    data.size = data.file.Size();
  }
  return data;
}

void DictData::ParseHeader() {
  // Enough for any header dictzip writes: 12 fixed bytes, a table of at most 65535 bytes, and
  // the file's name and comment, which are read in further pieces when longer.
  const std::uint64_t fileSize = file.Size();
  // `end` is one past the last byte required, so a file of exactly that length passes.
  const auto need = [&](std::uint64_t end, const char* what) {
    if (end > fileSize) {
      ThrowDamage(file.Path(), std::string("the file ends inside its ") + what, fileSize);
    }
  };
  need(12, "gzip header");
  std::uint8_t fixed[12];
  file.ReadAt(0, fixed);
  if (fixed[0] != 0x1F || fixed[1] != 0x8B || fixed[2] != 8) {
    ThrowDamage(file.Path(), "not a gzip file", 0);
  }
  const std::uint8_t flags = fixed[3];
  if ((flags & 4) == 0) {
    ThrowDamage(file.Path(),
                "a gzip file without the dictzip chunk table, which random access needs "
                "(unpack it with gzip -d, or pack it with dictzip)",
                3);
  }
  const std::uint32_t extraLength = LittleEndian16(fixed + 10);
  need(12 + std::uint64_t{extraLength}, "gzip header");
  std::vector<std::uint8_t> extra(extraLength);
  file.ReadAt(12, extra);
  // The subfields of the extra field: the dictzip table is the one named "RA".
  std::size_t at = 0;
  bool found = false;
  // A subfield is two name bytes, a two-byte length and its payload, which begins at file offset
  // 12 + at + 4.
  while (at + 4 <= extra.size()) {
    const std::uint32_t length = LittleEndian16(extra.data() + at + 2);
    if (at + 4 + length > extra.size()) {
      ThrowDamage(file.Path(), "a gzip extra subfield runs past the extra field", 16 + at);
    }
    if (extra[at] == 'R' && extra[at + 1] == 'A') {
      const std::uint8_t* table = extra.data() + at + 4;
      if (length < 6 || LittleEndian16(table) != 1) {
        ThrowDamage(file.Path(), "a dictzip chunk table of an unknown version", 16 + at);
      }
      chunkLength = LittleEndian16(table + 2);
      const std::uint32_t count = LittleEndian16(table + 4);
      // These checks carry later code: Read divides by chunkLength, and at least one chunk must
      // exist for the last one to be found. A count of 3 needs 6 + 2 * 3 = 12 bytes of payload.
      if (chunkLength == 0 || 6 + 2 * std::uint64_t{count} > length || count == 0) {
        ThrowDamage(file.Path(), "a dictzip chunk table that does not fit its field", 16 + at);
      }
      chunkStarts.resize(count + 1);
      for (std::uint32_t i = 0; i < count; ++i) {
        chunkStarts[i + 1] = LittleEndian16(table + 6 + 2 * i);  // sizes for now
      }
      found = true;
    }
    at += 4 + length;
  }
  if (!found) {
    ThrowDamage(file.Path(), "a gzip file without the dictzip chunk table", 12);
  }
  std::uint64_t dataStart = 12 + std::uint64_t{extraLength};
  // The zero-ended name and comment, then the header's own check value.
  for (const std::uint8_t field : {std::uint8_t{8}, std::uint8_t{16}}) {
    if ((flags & field) == 0) {
      continue;
    }
    std::uint8_t piece[256];
    for (;;) {
      // Guarantees at least one byte to read, so a field with no closing zero ends in an error at
      // the file's end and not in an endless loop.
      need(dataStart + 1, "gzip header");
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, fileSize - dataStart));
      file.ReadAt(dataStart, {piece, take});
      const void* zero = std::memchr(piece, 0, take);
      if (zero != nullptr) {
        dataStart += static_cast<const std::uint8_t*>(zero) - piece + 1;
        break;
      }
      dataStart += take;
    }
  }
  if ((flags & 2) != 0) {
    dataStart += 2;
  }
  chunkStarts[0] = dataStart;
  // Turns sizes into positions: data starting at 100 with chunk sizes 40 and 30 gives 100, 140,
  // 170.
  for (std::size_t i = 1; i < chunkStarts.size(); ++i) {
    chunkStarts[i] += chunkStarts[i - 1];
  }
  // The compressed chunks and the gzip trailer (check value and length) must be in the file.
  need(chunkStarts.back() + 8, "compressed chunks");
  LoadChunk(chunkStarts.size() - 2);
  // Counts every chunk before the last as full, which LoadChunk enforces when it inflates one.
  // Three chunks of length 1000 with 200 bytes in the last make 2200.
  size = std::uint64_t{chunkLength} * (chunkStarts.size() - 2) + chunk.size();
  std::uint8_t trailer[4];
  file.ReadAt(fileSize - 4, trailer);
  const std::uint32_t storedSize =
      static_cast<std::uint32_t>(trailer[0]) | static_cast<std::uint32_t>(trailer[1]) << 8 |
      static_cast<std::uint32_t>(trailer[2]) << 16 | static_cast<std::uint32_t>(trailer[3]) << 24;
  // The gzip trailer keeps the length modulo 2^32, so only the low 32 bits can be compared.
  if (storedSize != static_cast<std::uint32_t>(size)) {
    ThrowDamage(file.Path(),
                "the chunks inflate to " + std::to_string(size) +
                    " bytes, which the length in the gzip trailer does not match",
                fileSize - 4);
  }
}

void DictData::LoadChunk(std::size_t index) {
  if (index == chunkIndex) {
    return;
  }
  chunkIndex = SIZE_MAX;  // until this one is whole
  const std::uint64_t start = chunkStarts[index];
  compressed.resize(static_cast<std::size_t>(chunkStarts[index + 1] - start));
  file.ReadAt(start, {reinterpret_cast<std::uint8_t*>(compressed.data()), compressed.size()});
  chunk.resize(chunkLength);
  Inflater inflater;
  inflater.stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
  inflater.stream.avail_in = static_cast<uInt>(compressed.size());
  inflater.stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
  inflater.stream.avail_out = static_cast<uInt>(chunk.size());
  const int status = inflate(&inflater.stream, Z_SYNC_FLUSH);
  const bool last = index + 2 == chunkStarts.size();
  const std::size_t produced = chunk.size() - inflater.stream.avail_out;
  // Z_BUF_ERROR alone is no failure, as it only says that inflate could go no further. What counts
  // is that all input was used and that a chunk before the last filled its length exactly, since
  // Read finds chunks by division.
  const bool whole = (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) &&
                     inflater.stream.avail_in == 0 && (last || produced == chunkLength);
  if (!whole) {
    std::string reason = inflater.stream.msg != nullptr ? inflater.stream.msg : "wrong length";
    ThrowDamage(file.Path(),
                "dictzip chunk " + std::to_string(index) + " does not inflate (" + reason + ")",
                start);
  }
  chunk.resize(produced);
  chunkIndex = index;
}

void DictData::Read(std::uint64_t offset, std::uint64_t length, std::string& out,
                    const std::string& what) {
  // Subtracting avoids the overflow that offset + length could have. With 100 bytes of text,
  // offset 90 and length 20 fail because 20 > 10, while offset 100 with length 0 passes.
  if (offset > size || length > size - offset) {
    throw RunFailure(what + ": the text at " + std::to_string(offset) + " of length " +
                     std::to_string(length) + " runs past the end of " + file.Path() + " (" +
                     std::to_string(size) + " bytes)");
  }
  if (!Compressed()) {
    out.resize(static_cast<std::size_t>(length));
    file.ReadAt(offset, {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
    return;
  }
  // Grown chunk by chunk as each inflates, so that a table promising more text than the file
  // holds costs no more memory than the chunks that really inflate.
  out.clear();
  // Each pass takes up to the end of one chunk. With chunks of 1000, offset 2900 and length 300
  // take 100 bytes from chunk 2, then 200 from chunk 3. The range check above ensures that each
  // pass adds at least one byte.
  while (out.size() < length) {
    const std::uint64_t at = offset + out.size();
    LoadChunk(static_cast<std::size_t>(at / chunkLength));
    const std::size_t inChunk = static_cast<std::size_t>(at % chunkLength);
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(length - out.size(), chunk.size() - inChunk));
    out.append(chunk, inChunk, take);
  }
}

DictPieces::DictPieces(DictData& data, std::uint64_t offset, std::uint64_t length, std::string what)
    : data(data), offset(offset), length(length), what(std::move(what)) {}

std::string_view DictPieces::Peek() {
  // Also true before the first read, when both are 0, so the constructor need not read. At the
  // stretch's end the piece is cleared, and further calls keep returning empty without moving
  // pieceStart.
  if (at == piece.size()) {
    pieceStart += piece.size();
    at = 0;
    const std::uint64_t left = length - pieceStart;
    if (left == 0) {
      piece.clear();
      return {};
    }
    data.Read(offset + pieceStart, std::min<std::uint64_t>(left, PIECE_BYTES), piece, what);
  }
  return std::string_view(piece).substr(at);
}

}  // namespace quillory
