/*
 * Turns the sorted entry stream into a tree table, coded entries and their starts, in two passes
 * over the same file. The first pass counts the byte values, from which the tree is built; the
 * second codes each byte with the codes read off that tree. The tree table is written in between,
 * since its size counts towards the file limit that the second pass checks as it goes.
 */
#include "huffman/HuffmanEncoder.h"

#include <string>
#include <vector>

#include "format/FormatLimits.h"
#include "huffman/ByteFrequencies.h"
#include "huffman/CodeTable.h"
#include "huffman/EntryEncoder.h"
#include "huffman/HuffmanTree.h"
#include "huffman/TreeTable.h"
#include "io/ChunkBuffer.h"
#include "io/ReadChunks.h"
#include "io/RunFailure.h"

namespace quillory {
namespace {

// The state the passes share.
class HuffmanEncoder {
 public:
  HuffmanEncoder(StdioFile& sortedFile, StdioFile& treeFile, StdioFile& offsetFile,
                 StdioFile& dataFile, std::uint64_t bytesBesideTreeAndData,
                 std::uint32_t entryCount, ProgressSink& progress)
      : sortedFile(sortedFile),
        treeFile(treeFile),
        offsetFile(offsetFile),
        dataFile(dataFile),
        bytesBesideData(bytesBesideTreeAndData),
        entryCount(entryCount),
        progress(progress) {}

  ByteFrequencies CountFrequencies();
  void WriteTreeTable(HuffmanTree& tree);
  void EncodeEntries(const CodeTable& codes);

 private:
  StdioFile& sortedFile;
  StdioFile& treeFile;
  StdioFile& offsetFile;
  StdioFile& dataFile;
  std::uint64_t bytesBesideData;  // grows by the tree table once it is written
  std::uint32_t entryCount;
  ProgressSink& progress;
  ChunkBuffer chunk;  // both passes over the sorted entries read through it
};

ByteFrequencies HuffmanEncoder::CountFrequencies() {
  ByteFrequencies counts{};
  std::uint64_t counted = 0;
  ReadChunks(sortedFile, chunk, [&](std::span<const std::uint8_t> part) {
    // The qualified name reaches the free function; unqualified, it would find this member
    // instead.
    quillory::CountFrequencies(part, counts);
    counted += part.size();
    progress.Report(ProgressStep::CountingBytes, counted, entryCount);
  });
  return counts;
}

void HuffmanEncoder::WriteTreeTable(HuffmanTree& tree) {
  const std::vector<std::uint8_t> table = TreeTableBytes(tree.Root());
  treeFile.Write(table);
  treeFile.Flush();
  bytesBesideData += table.size();
}

void HuffmanEncoder::EncodeEntries(const CodeTable& codes) {
  EntryEncoder encoder(codes);
  std::vector<std::uint32_t> nativeOffsets;
  std::uint64_t entriesCoded = 0;
  // Moves what the encoder holds to the files. The limit is tested before the write, against all
  // coded bytes so far, taken or not.
  auto drain = [&] {
    if (!FileSizeFits(bytesBesideData + encoder.DataBytes())) {
      throw RunFailure("the dictionary file would reach the format's limit of " +
                       std::to_string(FILE_SIZE_LIMIT) + " bytes");
    }
    dataFile.Write(encoder.Data());
    // Only after the write, since this makes Data() empty.
    encoder.TakeData();
    // Below the file limit every start fits the 32 bits that the offset table holds.
    nativeOffsets.assign(encoder.Offsets().begin(), encoder.Offsets().end());
    encoder.Offsets().clear();
    // An entry's start arrives when its 0xFF is coded, so an entry split between parts counts
    // once, in the part that ends it.
    entriesCoded += nativeOffsets.size();
    progress.Report(ProgressStep::CodingEntries, entriesCoded, entryCount);
    if (!nativeOffsets.empty()) {  // a long entry may span many chunks
      offsetFile.Write({reinterpret_cast<const std::uint8_t*>(nativeOffsets.data()),
                        nativeOffsets.size() * sizeof(std::uint32_t)});
    }
  };
  ReadChunks(sortedFile, chunk, [&](std::span<const std::uint8_t> part) {
    encoder.EncodeEntries(part);
    drain();
  });
  // Each part is already drained, so this adds no bytes; it makes the size check and a report
  // happen even if no part came.
  drain();
  offsetFile.Flush();
  dataFile.Flush();
}

}  // namespace

void EncodeSortedEntries(StdioFile& sortedFile, StdioFile& treeFile, StdioFile& offsetFile,
                         StdioFile& dataFile, std::uint64_t bytesBesideTreeAndData,
                         std::uint32_t entryCount, ProgressSink& progress) {
  HuffmanEncoder encoder(sortedFile, treeFile, offsetFile, dataFile, bytesBesideTreeAndData,
                         entryCount, progress);
  HuffmanTree tree = HuffmanTree::BuildTree(encoder.CountFrequencies());
  encoder.WriteTreeTable(tree);
  // The temporary code table lives until the call returns, which the reference kept by
  // EntryEncoder relies on.
  encoder.EncodeEntries(AssignCodes(tree.Root()));
}

}  // namespace quillory
