/*
 * Joins three scratch files into one dictionary file, front to back. WriteDictionaryFile builds
 * the head and tree table in memory, since their length and the entry count fix where the coded
 * entries begin. The offset table is then rewritten against that position, and the entries are
 * copied behind it. Output is written without seeking, so the order of the writes is the file's
 * layout.
 */
#include "dictfile/DictionaryWriter.h"

#include <cstring>

#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"
#include "format/TextMask.h"
#include "io/ChunkBuffer.h"
#include "io/ReadChunks.h"
#include "io/RunFailure.h"

namespace quillory {
namespace {

void AppendMasked(std::vector<std::uint8_t>& out, std::string_view text) {
  const std::string masked = MaskText(text);
  out.insert(out.end(), masked.begin(), masked.end());
}

std::vector<std::uint8_t> ReadWhole(StdioFile& file) {
  std::vector<std::uint8_t> bytes;
  ChunkBuffer chunk;
  ReadChunks(file, chunk, [&](std::span<const std::uint8_t> part) {
    bytes.insert(bytes.end(), part.begin(), part.end());
  });
  return bytes;
}

// Rewrites the native relative starts as big-endian absolute positions.
void WriteOffsetTable(StdioFile& offsetFile, std::uint32_t base, std::uint32_t entryCount,
                      StdioFile& output) {
  constexpr std::size_t VALUES_PER_CHUNK = CHUNK_BYTES / 4;
  ChunkBuffer chunk;
  std::uint32_t written = 0;
  offsetFile.Rewind();
  while (written < entryCount) {
    const std::size_t wanted = std::min<std::size_t>(VALUES_PER_CHUNK, entryCount - written) * 4;
    const std::size_t got = offsetFile.Read(chunk.Span().first(wanted));
    // Throwing here also ends the loop: a read of 0 bytes would leave `written` where it is.
    if (got != wanted) {
      throw RunFailure("a scratch file ended early: it holds fewer entry starts than entries");
    }
    for (std::size_t at = 0; at < got; at += 4) {
      std::uint32_t relative = 0;
      // Converted in place: with base 49, an entry starting at 7 in the data becomes 56, stored as
      // 00 00 00 38.
      std::memcpy(&relative, &chunk.Data()[at], 4);
      WriteBE32(&chunk.Data()[at], base + relative);
    }
    output.Write(chunk.Span().first(got));
    written += static_cast<std::uint32_t>(got / 4);
  }
}

std::uint64_t CopyWhole(StdioFile& from, StdioFile& to) {
  ChunkBuffer chunk;
  std::uint64_t copied = 0;
  ReadChunks(from, chunk, [&](std::span<const std::uint8_t> part) {
    to.Write(part);
    copied += part.size();
  });
  return copied;
}

}  // namespace

std::vector<std::uint8_t> DictionaryHeadBytes(const DictionaryHead& head) {
  std::vector<std::uint8_t> bytes(HEADER_SIZE);
  std::memcpy(bytes.data(), MAGIC, sizeof MAGIC);
  WriteBE32(&bytes[4], FORMAT_TAG);
  WriteBE32(&bytes[FLAGS_POSITION], head.flags);
  WriteBE32(&bytes[ENTRY_COUNT_POSITION], head.entryCount);
  AppendMasked(bytes, head.title);
  bytes.push_back(TITLE_END);
  AppendMasked(bytes, head.description);
  bytes.push_back(DESCRIPTION_END);
  return bytes;
}

std::uint64_t WriteDictionaryFile(const DictionaryHead& head, StdioFile& treeFile,
                                  StdioFile& offsetFile, StdioFile& dataFile, StdioFile& output) {
  std::vector<std::uint8_t> front = DictionaryHeadBytes(head);
  const std::vector<std::uint8_t> tree = ReadWhole(treeFile);
  if (tree.empty()) {
    throw RunFailure("a scratch file ended early: it holds no tree table");
  }
  // `end() - 1` is valid only because an empty table has been refused above.
  front.insert(front.end(), tree.begin(), tree.end() - 1);
  output.Write(front);
  // A 5-byte title, a 10-byte description, three tree records and 2 entries give 33 + 9 - 1 = 41
  // front bytes, so the entries begin at 41 + 8 = 49.
  const auto base = static_cast<std::uint32_t>(front.size() + 4 * std::size_t{head.entryCount});
  WriteOffsetTable(offsetFile, base, head.entryCount, output);
  const std::uint64_t dataBytes = CopyWhole(dataFile, output);
  output.Flush();
  return base + dataBytes;
}

}  // namespace quillory
