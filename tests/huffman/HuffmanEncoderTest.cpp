/*
 * Runs the encoding step from a file of sorted entries to its three outputs: tree table, offsets
 * and coded data. The first test checks what lands in each scratch file, the second the size at
 * which the step refuses to go on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/FormatLimits.h"
#include "huffman/HuffmanEncoder.h"
#include "io/RunFailure.h"
#include "support/ScratchBytes.h"

namespace quillory {
namespace {

using namespace std::string_literals;

// `sorted` has no default, so each test supplies the input while the outputs start as fresh
// scratch files.
struct Scratch {
  StdioFile sorted;
  StdioFile tree = StdioFile::CreateScratch();
  StdioFile offsets = StdioFile::CreateScratch();
  StdioFile data = StdioFile::CreateScratch();
};

TEST(HuffmanEncoder, FillsTheThreeScratchFiles) {
  Scratch files{
      testing::ScratchWith("a\0b\xFF"
                           "c\0dd\xFF"s)};
  EncodeSortedEntries(files.sorted, files.tree, files.offsets, files.data, 0);
  // Six different byte values make 6 leaves and 5 inner nodes, 11 records of three bytes.
  EXPECT_EQ(testing::ReadAll(files.tree).size(), 33U);
  EXPECT_EQ(testing::ReadAll(files.data), "\x69\xC0\x57\x80");
  const std::string offsets = testing::ReadAll(files.offsets);
  ASSERT_EQ(offsets.size(), 8U);
  std::uint32_t values[2];
  std::memcpy(values, offsets.data(), sizeof values);  // native order
  EXPECT_EQ(values[0], 0U);
  EXPECT_EQ(values[1], 2U);
}

TEST(HuffmanEncoder, RefusesAFileTheOffsetsCannotDescribe) {
  // The example's file is 64 bytes: 17 + T + D + 4n = 27 beside the 33-byte table and 4 data bytes.
  const std::uint64_t besides = 27;
  // The totals come to FILE_SIZE_LIMIT - 1 and FILE_SIZE_LIMIT: the limit itself is already too
  // large.
  for (const auto& [extra, fits] : std::vector<std::pair<std::uint64_t, bool>>{
           {FILE_SIZE_LIMIT - 64 - 1, true}, {FILE_SIZE_LIMIT - 64, false}}) {
    Scratch files{
        testing::ScratchWith("a\0b\xFF"
                             "c\0dd\xFF"s)};
    if (fits) {
      EXPECT_NO_THROW(EncodeSortedEntries(files.sorted, files.tree, files.offsets, files.data,
                                          besides + extra));
    } else {
      EXPECT_THROW(
          EncodeSortedEntries(files.sorted, files.tree, files.offsets, files.data, besides + extra),
          RunFailure);
    }
  }
}

}  // namespace
}  // namespace quillory
