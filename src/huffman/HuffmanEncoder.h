// Codes the sorted entry stream of a run: builds the code tree from the stream's byte counts,
// writes the tree table, and codes every entry into its own byte-aligned bit stream.
#pragma once

#include <cstdint>

#include "huffman/ByteFrequencies.h"
#include "huffman/CodeTable.h"
#include "huffman/HuffmanTree.h"
#include "io/ChunkBuffer.h"
#include "io/StdioFile.h"

namespace quillory {

class HuffmanEncoder {
 public:
  // Reads `sortedFile` from its start. Leaves the tree table in `treeFile`, the entries'
  // starts within the coded data (native 32-bit values) in `offsetFile` and the coded entries
  // in `dataFile`, all flushed. `bytesBesideTreeAndData` is the rest of the dictionary file's
  // length, so that a file the format cannot describe is refused while coding.
  HuffmanEncoder(StdioFile& sortedFile, StdioFile& treeFile, StdioFile& offsetFile,
                 StdioFile& dataFile, std::uint64_t bytesBesideTreeAndData);

 private:
  ByteFrequencies CountFrequencies();
  void WriteTreeTable(HuffmanTree& tree);
  void EncodeEntries(const CodeTable& codes);

  StdioFile& sortedFile;
  StdioFile& treeFile;
  StdioFile& offsetFile;
  StdioFile& dataFile;
  std::uint64_t bytesBesideData;  // grows by the tree table once it is written
  ChunkBuffer chunk;              // both passes over the sorted entries read through it
};

}  // namespace quillory
