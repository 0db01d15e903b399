// The data every phase benchmark works on, made once per run: a generated source of the kind
// with about 3.8 million entries in 524 MB (definitions of 20 to 230 bytes), its sorted entry
// stream, code table and the scratch files of each phase. The source's size is
// QUILLORY_BENCH_SOURCE_MB megabytes (default 64); 524 gives the large source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "huffman/CodeTable.h"
#include "io/StdioFile.h"

namespace quillory::bench {

const std::string& Source();
// The source's entry lines, after the two header lines, one string per line.
const std::vector<std::string>& SourceLines();
StdioFile& SourceFile();  // holds Source()

const std::string& SortedStream();
StdioFile& SortedFile();  // holds SortedStream()
const CodeTable& Codes();

// What the Compress phase leaves for the Write phase.
struct CodedFiles {
  StdioFile tree;
  StdioFile offsets;
  StdioFile data;
  std::uint32_t entryCount;
  std::uint64_t bytes;  // of the three files together
};
CodedFiles& Coded();

// Makes all of the above, so that no benchmark times the making.
void Prepare();

std::string_view AsChars(std::span<const std::uint8_t> bytes);
std::span<const std::uint8_t> AsBytes(std::string_view text);

}  // namespace quillory::bench
