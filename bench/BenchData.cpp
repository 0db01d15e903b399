/*
 * Builds the benchmark data as a chain of function-local statics, each made on first use and then
 * shared by reference for the rest of the run. The generated source is written to a scratch file
 * and sorted into a second one; that sorted file is both read back as the stream the code table is
 * counted from and encoded into three more files. Asking for a late stage makes the earlier ones
 * it needs, so the first caller bears their cost.
 */
#include "BenchData.h"

#include <cstdlib>
#include <span>

#include "huffman/ByteFrequencies.h"
#include "huffman/HuffmanEncoder.h"
#include "huffman/HuffmanTree.h"
#include "io/LineReader.h"
#include "io/ReadChunks.h"
#include "sort/SortEntries.h"
#include "support/SourceGenerator.h"

namespace quillory::bench {
namespace {

// Fractions work, since the text is parsed as a double: "0.5" gives 500000 bytes. Text that is no
// number gives 0.
std::size_t SourceBytes() {
  const char* megabytes = std::getenv("QUILLORY_BENCH_SOURCE_MB");
  return static_cast<std::size_t>(megabytes != nullptr ? std::atof(megabytes) * 1e6 : 64e6);
}

StdioFile FileWith(std::string_view bytes) {
  StdioFile file = StdioFile::CreateScratch();
  file.Write(AsBytes(bytes));
  file.Flush();
  return file;
}

std::string ReadWhole(StdioFile& file) {
  std::string bytes;
  ChunkBuffer chunk;
  ReadChunks(file, chunk, [&](std::span<const std::uint8_t> part) { bytes += AsChars(part); });
  return bytes;
}

}  // namespace

// Borrows the memory without copying, so the bytes must outlive the view.
std::string_view AsChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string& Source() {
  static const std::string source = testing::GenerateSource(SourceBytes(), 524, 20, 230);
  return source;
}

const std::vector<std::string>& SourceLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> all;
    std::size_t start = 0;
    // Each pass moves start just past one newline, so two passes land on the first headword.
    for (int header = 0; header < 2; ++header) {
      start = Source().find('\n', start) + 1;
    }
    while (start < Source().size()) {
      const std::size_t end = Source().find('\n', start);
      all.push_back(Source().substr(start, end - start));
      start = end + 1;
    }
    return all;
  }();
  return lines;
}

StdioFile& SourceFile() {
  static StdioFile file = FileWith(Source());
  return file;
}

StdioFile& SortedFile() {
  static StdioFile file = [] {
    StdioFile sorted = StdioFile::CreateScratch();
    // Writing left the position at the file's end, and reading has to begin at the title.
    SourceFile().Rewind();
    LineReader lines(SourceFile());
    std::string header;
    lines.ReadLine(header);
    // The second read overwrites the title with the description; both are dropped so that neither
    // is sorted as an entry.
    lines.ReadLine(header);
    SortEntries(lines, sorted, false);
    return sorted;
  }();
  return file;
}

const std::string& SortedStream() {
  static const std::string stream = ReadWhole(SortedFile());
  return stream;
}

const CodeTable& Codes() {
  static const CodeTable codes = [] {
    ByteFrequencies counts{};
    CountFrequencies(AsBytes(SortedStream()), counts);
    // The tree is a temporary that lives until the end of this statement, long enough for
    // AssignCodes to walk it.
    return AssignCodes(HuffmanTree::BuildTree(counts).Root());
  }();
  return codes;
}

CodedFiles& Coded() {
  static CodedFiles coded = [] {
    CodedFiles files{StdioFile::CreateScratch(), StdioFile::CreateScratch(),
                     StdioFile::CreateScratch(), 0, 0};
    EncodeSortedEntries(SortedFile(), files.tree, files.offsets, files.data, 0);
    for (StdioFile* file : {&files.tree, &files.offsets, &files.data}) {
      files.bytes += ReadWhole(*file).size();
    }
    // Each entry has a four-byte offset, so 4000 bytes mean 1000 entries.
    files.entryCount = static_cast<std::uint32_t>(ReadWhole(files.offsets).size() / 4);
    return files;
  }();
  return coded;
}

// Codes() pulls in the sorted stream and both files before it; repeated calls find everything
// made.
void Prepare() {
  SourceLines();
  Codes();
  Coded();
}

}  // namespace quillory::bench
