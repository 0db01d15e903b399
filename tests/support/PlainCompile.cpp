#include "support/PlainCompile.h"

#include <string>

#include "dictfile/DictionaryWriter.h"
#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"
#include "huffman/CodeTable.h"
#include "huffman/HuffmanTree.h"
#include "huffman/TreeTable.h"
#include "job/HeaderText.h"
#include "support/PlainEntryEncoder.h"
#include "support/PlainEntrySorter.h"

namespace quillory::testing {
namespace {

// Lines by the source rules: the input ends at the first 0x1A, LF ends a line, a CR right
// before an LF belongs to the line end. What follows the last LF is a line too, even empty:
// it can only make a pair that is dropped.
std::vector<std::string> SourceLines(std::string_view source) {
  source = source.substr(0, source.find('\x1A'));
  std::vector<std::string> lines(1);
  for (std::size_t at = 0; at < source.size(); ++at) {
    if (source[at] != '\n') {
      lines.back() += source[at];
      continue;
    }
    if (!lines.back().empty() && lines.back().back() == '\r') {
      lines.back().pop_back();
    }
    lines.emplace_back();
  }
  return lines;
}

}  // namespace

std::vector<std::uint8_t> PlainCompileSource(std::string_view source, std::uint32_t flags) {
  std::vector<std::string> lines = SourceLines(source);
  lines.resize(std::max<std::size_t>(lines.size(), 2));
  const std::string title = NormaliseTitle(lines[0]).text;
  const std::string description = NormaliseDescription(lines[1]).text;
  lines.erase(lines.begin(), lines.begin() + 2);
  const std::string stream = PlainSortedStream(lines, (flags & FLAG_IGNORE_CASE) != 0);
  if (stream.empty()) {
    return {};
  }

  ByteFrequencies counts{};
  for (const char byte : stream) {
    ++counts[static_cast<std::uint8_t>(byte)];
  }
  HuffmanTree tree = HuffmanTree::BuildTree(counts);
  const std::vector<std::uint8_t> table = TreeTableBytes(tree.Root());
  const PlainCoding coding = PlainEncode(AssignCodes(tree.Root()), stream);

  std::vector<std::uint8_t> file = DictionaryHeadBytes(
      {flags, static_cast<std::uint32_t>(coding.offsets.size()), title, description});
  file.insert(file.end(), table.begin(), table.end() - 1);  // the offset table takes its last byte
  const std::size_t base = file.size() + 4 * coding.offsets.size();
  for (const std::uint64_t offset : coding.offsets) {
    file.resize(file.size() + 4);
    WriteBE32(&file[file.size() - 4], static_cast<std::uint32_t>(base + offset));
  }
  file.insert(file.end(), coding.data.begin(), coding.data.end());
  return file;
}

}  // namespace quillory::testing
