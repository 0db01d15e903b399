#include "dictfile/DictionaryWriter.h"

#include <cstring>

#include "dictfile/BigEndian.h"
#include "dictfile/DictionaryFormat.h"
#include "job/RunFailure.h"

namespace quillory {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

void AppendMasked(std::vector<std::uint8_t>& out, std::string_view text) {
  for (const char byte : text) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(byte) ^ TEXT_MASK));
  }
}

std::vector<std::uint8_t> ReadWhole(StdioFile& file) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(kChunkBytes);
  file.Rewind();
  while (const std::size_t got = file.Read(chunk)) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return bytes;
}

// Rewrites the native relative starts as big-endian absolute positions.
void WriteOffsetTable(StdioFile& offsetFile, std::uint32_t base, std::uint32_t entryCount,
                      StdioFile& output) {
  constexpr std::size_t kValuesPerChunk = kChunkBytes / 4;
  std::vector<std::uint8_t> chunk(kValuesPerChunk * 4);
  std::uint32_t written = 0;
  offsetFile.Rewind();
  while (written < entryCount) {
    const std::size_t wanted = std::min<std::size_t>(kValuesPerChunk, entryCount - written) * 4;
    const std::size_t got = offsetFile.Read(std::span(chunk).first(wanted));
    if (got != wanted) {
      throw RunFailure("a scratch file ended early: it holds fewer entry starts than entries");
    }
    for (std::size_t at = 0; at < got; at += 4) {
      std::uint32_t relative = 0;
      std::memcpy(&relative, &chunk[at], 4);
      WriteBE32(&chunk[at], base + relative);
    }
    output.Write(std::span(chunk).first(got));
    written += static_cast<std::uint32_t>(got / 4);
  }
}

void CopyWhole(StdioFile& from, StdioFile& to) {
  std::vector<std::uint8_t> chunk(kChunkBytes);
  from.Rewind();
  while (const std::size_t got = from.Read(chunk)) {
    to.Write(std::span(chunk).first(got));
  }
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

void WriteDictionaryFile(const DictionaryHead& head, StdioFile& treeFile, StdioFile& offsetFile,
                         StdioFile& dataFile, StdioFile& output) {
  std::vector<std::uint8_t> front = DictionaryHeadBytes(head);
  const std::vector<std::uint8_t> tree = ReadWhole(treeFile);
  if (tree.empty()) {
    throw RunFailure("a scratch file ended early: it holds no tree table");
  }
  front.insert(front.end(), tree.begin(), tree.end() - 1);
  output.Write(front);
  const auto base = static_cast<std::uint32_t>(front.size() + 4 * std::size_t{head.entryCount});
  WriteOffsetTable(offsetFile, base, head.entryCount, output);
  CopyWhole(dataFile, output);
  output.Flush();
}

}  // namespace quillory
