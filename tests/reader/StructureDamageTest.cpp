// Each structural check refuses the small two-entry file damaged in that one way, saying
// what is wrong and where.
#include <gtest/gtest.h>

#include <functional>

#include "reader/Dictionary.h"
#include "reader/VerifyDictionary.h"
#include "reader/support/TestDictionary.h"
#include "reader/support/WorkedExamples.h"

namespace quillory::reader {
namespace {

using testing::Bytes;

// Byte positions in the two-entry file: header 0..15, title 16, its end 17, description 18,
// its end 19, tree records from 20 (record k at 20 + 3k), offsets 52..59, entries 60..63.
struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  const char* message;
  std::uint64_t position;
};

void Set(Bytes& file, std::size_t position, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(position));
}

Bytes WithTexts(std::size_t titleBytes, std::size_t descriptionBytes) {
  testing::DictionaryPlan plan;
  plan.title = std::string(titleBytes, 'x');
  plan.description = std::string(descriptionBytes, 'y');
  plan.entries = {{"a", "b"}};
  return testing::BuildDictionary(plan);
}

const Damage DAMAGES[] = {
    {"FirstByte", [](Bytes& f) { f[0] = 0x01; }, "not a dictionary", 0},
    {"LetterL", [](Bytes& f) { f[2] = 'M'; }, "not a dictionary", 2},
    {"FourthByte", [](Bytes& f) { f[3] = 0x20; }, "not a dictionary", 3},
    {"ShortHeader", [](Bytes& f) { f.resize(10); }, "truncated: the header", 10},
    {"FormatTag", [](Bytes& f) { f[7] = 0xB1; }, "format tag 0x004D87B1", 4},
    {"UnknownLowFlag", [](Bytes& f) { f[11] = 0x02; }, "unknown flag bits 0x00000002", 8},
    {"UnknownHighFlag", [](Bytes& f) { f[8] = 0x80; }, "unknown flag bits 0x80000000", 8},
    {"NoEntries", [](Bytes& f) { f[15] = 0; }, "entry count is 0", 12},
    {"EmptyTitle", [](Bytes& f) { f.erase(f.begin() + 16); }, "title is empty", 16},
    {"TitleTooLong", [](Bytes& f) { f = WithTexts(128, 1); }, "title has no end byte", 16},
    {"EndsInTitle", [](Bytes& f) { f.resize(17); }, "truncated: the file ends inside the title", 17},
    {"EmptyDescription", [](Bytes& f) { f.erase(f.begin() + 18); }, "description is empty", 18},
    {"DescriptionTooLong", [](Bytes& f) { f = WithTexts(1, 1024); }, "description has no end byte", 18},
    {"EndsInDescription", [](Bytes& f) { f.resize(19); }, "ends inside the description", 19},
    {"LeafRoot", [](Bytes& f) { f[20] = 0x00; }, "starts with a leaf", 20},
    {"UnknownRecordKind", [](Bytes& f) { f[23] = 0x02; }, "kind byte 2", 23},
    {"RightChildBackwards", [](Bytes& f) { Set(f, 21, {0x00, 0x00}); }, "does not lie after", 21},
    {"RightChildIsLeftChild", [](Bytes& f) { Set(f, 21, {0x00, 0x01}); }, "does not lie after", 21},
    {"RightChildMisplaced", [](Bytes& f) { Set(f, 21, {0x00, 0x09}); },
     "right subtree starts at record 8", 21},
    {"RightChildOutOfRange", [](Bytes& f) { Set(f, 30, {0xFF, 0xFF}); },
     "names right child 65535", 30},
    {"RepeatedSymbol", [](Bytes& f) { f[33] = 0x61; }, "repeats symbol 97", 39},
    {"LeafThirdByte", [](Bytes& f) { f[28] = 0x01; }, "third byte is not 0", 28},
    {"EndsInTree", [](Bytes& f) { f.resize(40); }, "truncated: tree table", 40},
    {"EndsInOffsets", [](Bytes& f) { f.resize(58); }, "truncated: the offset table of 2", 58},
    {"HugeEntryCount", [](Bytes& f) { Set(f, 12, {0xFF, 0xFF, 0xFF, 0xFF}); },
     "truncated: the offset table of 4294967295", 64},
    {"EntryCountTooHigh", [](Bytes& f) { f[15] = 3; }, "offset of entry 0 is 60", 52},
    {"FirstOffset", [](Bytes& f) { f[55] = 0x3D; }, "offset of entry 0 is 61", 52},
    {"RepeatedOffset", [](Bytes& f) { f[59] = 0x3C; }, "offset of entry 1 is 60, not after", 56},
    {"DecreasingOffset", [](Bytes& f) { f[59] = 0x3B; }, "offset of entry 1 is 59, not after", 56},
    {"OffsetAtEndOfFile", [](Bytes& f) { f[59] = 0x40; }, "entry 1 starts at 64, at or past", 56},
    {"LastEntryCutOff", [](Bytes& f) { f.resize(62); }, "entry 1 starts at 62, at or past", 56},
};

class StructureDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(StructureDamage, IsRefusedSayingWhatAndWhere) {
  Bytes file = testing::TwoEntryFile();
  GetParam().apply(file);
  for (const auto& error : {ParseDictionary(file).Error(), VerifyDictionary(file).Error()}) {
    EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.message;
    EXPECT_EQ(error.position, GetParam().position) << error.message;
  }
}

INSTANTIATE_TEST_SUITE_P(OneDamageEach, StructureDamage, ::testing::ValuesIn(DAMAGES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StructureDamage, AnEmptyFileIsTheDictionaryWithoutEntries) {
  const Bytes empty;
  auto parsed = ParseDictionary(empty);
  ASSERT_TRUE(parsed.Ok()) << Describe(parsed.Error());
  EXPECT_EQ(parsed.Value().EntryCount(), 0u);
  EXPECT_EQ(parsed.Value().Flags(), 0u);
  EXPECT_EQ(parsed.Value().Title(), "");
  EXPECT_EQ(parsed.Value().FileSize(), 0u);
  auto verified = VerifyDictionary(empty);
  ASSERT_TRUE(verified.Ok()) << Describe(verified.Error());
  EXPECT_EQ(verified.Value().entryCount, 0u);
  EXPECT_EQ(verified.Value().decodedBytes, 0u);
  EXPECT_EQ(verified.Value().entryDataBytes, 0u);
  // Only the empty file goes without a header: one byte is already too short for one.
  EXPECT_FALSE(ParseDictionary(Bytes{0x00}).Ok());
}

TEST(StructureDamage, UndamagedFilesPassAndLongestTextsFit) {
  EXPECT_TRUE(ParseDictionary(testing::TwoEntryFile()).Ok());
  auto longest = ParseDictionary(WithTexts(127, 1023));
  ASSERT_TRUE(longest.Ok()) << Describe(longest.Error());
  EXPECT_EQ(longest.Value().Title(), std::string(127, 'x'));
  EXPECT_EQ(longest.Value().Description(), std::string(1023, 'y'));
}

}  // namespace
}  // namespace quillory::reader
