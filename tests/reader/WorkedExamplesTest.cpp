#include <gtest/gtest.h>

#include <ostream>

#include "reader/ParsedFile.h"
#include "reader/support/TestDictionary.h"
#include "reader/support/WorkedExamples.h"

namespace quillory::reader {
namespace {

using testing::Bytes;

struct ExpectedFile {
  const char* name;
  Bytes bytes;
  std::size_t size;
  std::uint64_t dataStart;
  std::vector<Entry> entries;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const ExpectedFile& value, std::ostream* out) {
  *out << value.name;
}

class WorkedExamples : public ::testing::TestWithParam<ExpectedFile> {};

TEST_P(WorkedExamples, ReadBackExactly) {
  const ExpectedFile& expected = GetParam();
  ASSERT_EQ(expected.bytes.size(), expected.size);
  auto parsed = ParseFile(expected.bytes);
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Describe();
  const ParsedFile& dictionary = parsed.Value();
  EXPECT_EQ(dictionary.Title(), "T");
  EXPECT_EQ(dictionary.Description(), "D");
  EXPECT_EQ(dictionary.Flags(), 0u);
  EXPECT_FALSE(dictionary.IgnoreCase());
  EXPECT_EQ(dictionary.EntryDataStart(), expected.dataStart);
  ASSERT_EQ(dictionary.EntryCount(), expected.entries.size());
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    auto entry = dictionary.ReadEntry(i);
    ASSERT_TRUE(entry.Ok()) << entry.Error().Describe();
    EXPECT_EQ(entry.Value().headword, expected.entries[i].headword);
    EXPECT_EQ(entry.Value().definition, expected.entries[i].definition);
  }
}

INSTANTIATE_TEST_SUITE_P(
    HandWritten, WorkedExamples,
    ::testing::Values(ExpectedFile{"one", testing::OneEntryFile(), 45, 44, {{"a", "b"}}},
                      ExpectedFile{
                          "two", testing::TwoEntryFile(), 64, 60, {{"a", "b"}, {"c", "dd"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The test writer must produce files of the same layout, or everything built on it is moot:
// with the hand-made example's own tree its output is the example, byte for byte.
TEST(TestDictionaryWriter, ReproducesTheHandWrittenFileFromItsTree) {
  const Bytes example = testing::TwoEntryFile();
  testing::CodeBook book;
  // 11 records; the last record's third byte is the offset table's first, 0x00.
  book.treeTable.assign(example.begin() + 20, example.begin() + 53);
  const std::pair<std::uint8_t, const char*> codes[] = {
      {0xFF, "00"}, {0x00, "10"}, {0x64, "11"}, {0x63, "010"}, {0x61, "0110"}, {0x62, "0111"}};
  for (const auto& [symbol, code] : codes) {
    book.codes[symbol] = code;
  }
  const Bytes built =
      testing::AssembleFile("T", "D", 0, book,
                            {testing::EncodeStream(book, testing::EntryStream({"a", "b"})),
                             testing::EncodeStream(book, testing::EntryStream({"c", "dd"}))});
  EXPECT_EQ(built, example);
}

}  // namespace
}  // namespace quillory::reader
