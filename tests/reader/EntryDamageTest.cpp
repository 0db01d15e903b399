// Entries whose bits do not decode to exactly headword 0x00 definition 0xFF with zero fill,
// ending where the next entry starts, are refused for that entry alone; --verify also
// insists on the order.
#include <gtest/gtest.h>

#include <ostream>

#include "format/DictionaryFormat.h"
#include "reader/ParsedFile.h"
#include "reader/VerifyDictionary.h"
#include "reader/support/TestDictionary.h"
#include "reader/support/WorkedExamples.h"

namespace quillory::reader {
namespace {

using testing::Bytes;

enum class Where { Start, LastByte, End };

// A file whose entry 1 is coded from a raw stream, then reshaped by the test.
struct Shaped {
  const char* name;
  std::string stream;  // decoded bytes of entry 1
  int reshape;         // +1 appends a zero byte, -1 drops the last byte, 0 leaves it
  const char* message;
  Where where;  // where in entry 1's range the fault is reported
};

// Test names in listings show the case, not its bytes.
void PrintTo(const Shaped& value, std::ostream* out) {
  *out << value.name;
}

Bytes FileWithSecondEntry(const std::string& stream, int reshape) {
  const std::string first = testing::EntryStream({"a", "b"});
  const std::string third = testing::EntryStream({"c", "d"});
  const auto book = testing::MakeCodeBook({first, stream, third}, testing::TreeShape::Huffman);
  Bytes second = testing::EncodeStream(book, stream);
  if (reshape > 0)
    second.push_back(0x00);
  if (reshape < 0)
    second.pop_back();
  return testing::AssembleFile(
      "T", "D", 0, book,
      {testing::EncodeStream(book, first), second, testing::EncodeStream(book, third)});
}

const Shaped SHAPES[] = {
    {"NoEnd", std::string("b\0x", 3), 0, "no 0xFF end", Where::End},
    {"NoSeparator", "bx\xFF", 0, "no 0x00 between", Where::Start},
    {"TwoSeparators", std::string("b\0x\0y\xFF", 6), 0, "more than one 0x00", Where::Start},
    {"EmptyHeadword", std::string("\0x\xFF", 3), 0, "empty headword", Where::Start},
    {"EmptyDefinition", std::string("b\0\xFF", 3), 0, "empty definition", Where::Start},
    {"ByteAfterEnd", std::string("b\0x\xFF", 4), +1, "ends before the next entry starts",
     Where::LastByte},
    {"RunsIntoNextEntry", std::string("bbbbbbbb\0xxxxxxxxx\xFF", 19), -1, "no 0xFF end",
     Where::End},
};

// Takes every piece and keeps nothing.
class CountingSink : public EntrySink {
 public:
  bool Write(EntryPart, std::string_view piece) override {
    bytes += piece.size();
    return true;
  }
  std::size_t bytes = 0;
};

class ShapedEntry : public ::testing::TestWithParam<Shaped> {};

TEST_P(ShapedEntry, IsRefusedForThatEntryOnly) {
  const Bytes file = FileWithSecondEntry(GetParam().stream, GetParam().reshape);
  auto parsed = ParseFile(file);
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Describe();
  const ParsedFile& dictionary = parsed.Value();
  EXPECT_TRUE(dictionary.ReadEntry(0).Ok());
  EXPECT_TRUE(dictionary.ReadEntry(2).Ok());
  const EntrySpan span = dictionary.Locate(1).Value();
  const std::uint64_t position = GetParam().where == Where::Start ? span.start
                                 : GetParam().where == Where::End ? span.end
                                                                  : span.end - 1;
  CountingSink sink;
  for (const auto& error : {dictionary.ReadEntry(1).Error(), VerifyDictionary(file).Error(),
                            dictionary.StreamEntry(1, sink).Error()}) {
    EXPECT_EQ(error.message.rfind("entry 1: damaged entry: ", 0), 0u) << error.message;
    EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.message;
    EXPECT_EQ(error.position, position) << error.message;
  }
}

INSTANTIATE_TEST_SUITE_P(OneFaultEach, ShapedEntry, ::testing::ValuesIn(SHAPES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryFill, NonzeroFillBitIsRefused) {
  Bytes file = testing::TwoEntryFile();
  file[61] |= 0x01;  // entry 0 is 12 bits, 0x69 0xC0: four fill bits
  auto entry = ParseFile(file).Value().ReadEntry(0);
  ASSERT_FALSE(entry.Ok());
  EXPECT_NE(entry.Error().message.find("fill bits"), std::string::npos);
  EXPECT_EQ(entry.Error().position, 61u);
  EXPECT_TRUE(ParseFile(file).Value().ReadEntry(1).Ok());
}

Bytes FileOf(std::vector<Entry> entries, std::uint32_t flags) {
  testing::DictionaryPlan plan;
  plan.entries = std::move(entries);
  plan.flags = flags;
  return testing::BuildDictionary(plan);
}

// "{long}" in a case's headwords stands for a start longer than the order check holds of one
// (64 KiB) and than a window of the earlier headword decoded again (4 MiB). Put in as the case
// runs: a table of such headwords, made when the program starts, cost every test in it 0.2 s.
std::vector<Entry> WithLongStarts(std::vector<Entry> entries) {
  static const std::string longStart(std::size_t{4} * 1024 * 1024 + 70000, 'a');
  const std::string_view mark = "{long}";
  for (Entry& entry : entries) {
    for (std::size_t at; (at = entry.headword.find(mark)) != std::string::npos;)
      entry.headword.replace(at, mark.size(), longStart);
  }
  return entries;
}

struct OrderFault {
  const char* name;
  std::vector<Entry> entries;
  std::uint32_t flags;
  std::uint32_t badEntry;  // 0 when the file is good
  const char* message;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const OrderFault& value, std::ostream* out) {
  *out << value.name;
}

const OrderFault ORDER_FAULTS[] = {
    {"Sorted", {{"a", "1"}, {"a ", "2"}, {"a\xE4", "3"}, {"b", "4"}}, 0, 0, ""},
    {"SortedFolded", {{"B", "1"}, {"b ", "2"}, {"C", "3"}}, FLAG_IGNORE_CASE, 0, ""},
    {"OutOfOrder", {{"a", "1"}, {"c", "2"}, {"b", "3"}}, 0, 2, "does not order after"},
    {"Duplicate", {{"a", "1"}, {"a", "2"}}, 0, 1, "does not order after"},
    {"DuplicateFolded", {{"a", "1"}, {"A", "2"}}, FLAG_IGNORE_CASE, 1, "does not order after"},
    {"CapitalsAfterFolding", {{"b", "1"}, {"C", "2"}}, 0, 1, "does not order after"},
    {"HighByteIsUnsigned", {{"\xE4", "1"}, {"z", "2"}}, 0, 1, "does not order after"},
    {"LineFeedInHeadword", {{"a", "1"}, {"b\nc", "2"}}, 0, 1, "headword holds a line feed"},
    {"LineFeedInDefinition", {{"a", "1\n2"}}, 0, 0, "definition holds a line feed"},
    // Headwords sharing a long start: compared without holding either whole.
    {"LongSharedStartSorted", {{"{long}b", "1"}, {"{long}c", "2"}}, 0, 0, ""},
    {"LongSharedStartOutOfOrder", {{"{long}c", "1"}, {"{long}b", "2"}}, 0, 1, "does not order"},
    {"LongDuplicate", {{"a", "0"}, {"{long}", "1"}, {"{long}", "2"}}, 0, 2, "does not order after"},
    {"LongStartOfTheNext", {{"{long}", "1"}, {"{long}a", "2"}}, 0, 0, ""},
    {"LongAfterItsStart", {{"{long}a", "1"}, {"{long}", "2"}}, 0, 1, "does not order after"},
    {"LongFolded", {{"{long}B", "1"}, {"{long}c", "2"}}, FLAG_IGNORE_CASE, 0, ""},
    {"LongFoldedDuplicate", {{"{long}B", "1"}, {"{long}b", "2"}}, FLAG_IGNORE_CASE, 1, "not"},
    {"DiffersInHeldStart", {{"a{long}", "1"}, {"b{long}", "2"}, {"b{long}a", "3"}}, 0, 0, ""},
};

class VerifyOrder : public ::testing::TestWithParam<OrderFault> {};

TEST_P(VerifyOrder, NamesTheFirstEntryOutOfPlace) {
  const OrderFault& fault = GetParam();
  const std::vector<Entry> entries = WithLongStarts(fault.entries);
  const Bytes file = FileOf(entries, fault.flags);
  auto summary = VerifyDictionary(file);
  if (*fault.message == '\0') {
    ASSERT_TRUE(summary.Ok()) << summary.Error().Describe();
    EXPECT_EQ(summary.Value().entryCount, entries.size());
    std::uint64_t decoded = 0;
    for (const Entry& entry : entries)
      decoded += testing::EntryStream(entry).size();
    EXPECT_EQ(summary.Value().decodedBytes, decoded);
    EXPECT_EQ(summary.Value().entryDataBytes,
              file.size() - ParseFile(file).Value().EntryDataStart());
    return;
  }
  ASSERT_FALSE(summary.Ok());
  const std::string expectedStart = "entry " + std::to_string(fault.badEntry) + ": ";
  EXPECT_EQ(summary.Error().message.rfind(expectedStart, 0), 0u) << summary.Error().message;
  EXPECT_NE(summary.Error().message.find(fault.message), std::string::npos)
      << summary.Error().message;
  EXPECT_EQ(summary.Error().position, ParseFile(file).Value().Locate(fault.badEntry).Value().start);
}

INSTANTIATE_TEST_SUITE_P(Orders, VerifyOrder, ::testing::ValuesIn(ORDER_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::reader
