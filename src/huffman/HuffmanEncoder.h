// Codes the sorted entry stream of a run: builds the code tree from the stream's byte counts,
// writes the tree table, and codes every entry into its own byte-aligned bit stream.
#pragma once

#include <cstdint>

#include "huffman/ByteFrequencies.h"
#include "huffman/CodeTable.h"
#include "huffman/HuffmanTree.h"
#include "io/ChunkBuffer.h"
#include "io/ProgressSink.h"
#include "io/StdioFile.h"

namespace quillory {

class HuffmanEncoder {
 public:
  // Reads `sortedFile` from its start. Leaves the tree table in `treeFile`, the entries'
  // starts within the coded data (native 32-bit values) in `offsetFile` and the coded entries
  // in `dataFile`, all flushed. `bytesBesideTreeAndData` is the rest of the dictionary file's
  // length, so that a file the format cannot describe is refused while coding. `progress`
  // hears of the bytes counted and then of the entries coded, out of `entryCount`.
  HuffmanEncoder(StdioFile& sortedFile, StdioFile& treeFile, StdioFile& offsetFile,
                 StdioFile& dataFile, std::uint64_t bytesBesideTreeAndData,
                 std::uint64_t entryCount = 0, ProgressSink& progress = NoProgress());

 private:
  ByteFrequencies CountFrequencies();
  void WriteTreeTable(HuffmanTree& tree);
  void EncodeEntries(const CodeTable& codes);

  StdioFile& sortedFile;
  StdioFile& treeFile;
  StdioFile& offsetFile;
  StdioFile& dataFile;
  std::uint64_t bytesBesideData;  // grows by the tree table once it is written
  std::uint64_t entryCount;
  ProgressSink& progress;
  ChunkBuffer chunk;  // both passes over the sorted entries read through it
};

}  // namespace quillory
