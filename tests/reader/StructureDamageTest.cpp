// Each structural check refuses the small two-entry file damaged in that one way, saying
// what is wrong, where, and of which kind; whether the bytes are read in place, mapped or
// with pread. Damage to an offset slot between the first and the last is found by whatever
// reads that slot first, and by the full check.
#include <gtest/gtest.h>

#include <functional>

#include "reader/ParsedFile.h"
#include "reader/VerifyDictionary.h"
#include "reader/support/EveryAccess.h"
#include "reader/support/TestDictionary.h"
#include "reader/support/WorkedExamples.h"

namespace quillory::reader {
namespace {

using testing::Bytes;

// Byte positions in the two-entry file: header 0..15, title 16, its end 17, description 18,
// its end 19, tree records from 20 (record k at 20 + 3k), offsets 52..59, entries 60..63.
struct Damage {
  const char* name;
  // Takes the whole byte vector, not one byte, because some cases shorten the file, remove a byte
  // or replace the file entirely.
  std::function<void(Bytes&)> apply;
  // Only a part of the expected message; it is looked up as a substring, so a case need not spell
  // out the full sentence.
  const char* message;
  // The place the error must name, which need not be the byte changed: FormatTag alters byte 7 but
  // expects 4, where the four-byte field starts, and RepeatedSymbol alters byte 33 but expects 39,
  // where the second use is met.
  std::uint64_t position;
  // Rows are filled in by position, so a row that sets the last field must spell out this one too,
  // even when it keeps the default.
  ErrorKind kind = ErrorKind::Damaged;
  bool foundByReading = false;  // opening passes; reading entry 0 or 1 finds it
};

// Overwrites in place and never grows the file, so position plus the number of bytes must stay
// within it. Multi-byte fields are given high byte first.
void Set(Bytes& file, std::size_t position, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(position));
}

// A sound file apart from the lengths of its texts. It needs the one entry, since an entry count
// of 0 is refused in its own right. The longest lengths accepted are 127 and 1023, so 128 or 1024
// puts the end byte just out of reach.
Bytes WithTexts(std::size_t titleBytes, std::size_t descriptionBytes) {
  testing::DictionaryPlan plan;
  plan.title = std::string(titleBytes, 'x');
  plan.description = std::string(descriptionBytes, 'y');
  plan.entries = {{"a", "b"}};
  return testing::BuildDictionary(plan);
}

constexpr ErrorKind NOT_A_DICTIONARY = ErrorKind::NotADictionary;
constexpr ErrorKind TRUNCATED = ErrorKind::Truncated;
constexpr ErrorKind DAMAGED = ErrorKind::Damaged;

// Every row starts from a fresh copy of the two-entry file and must trip its own check before any
// other, because only the first error is compared.
const Damage DAMAGES[] = {
    {"FirstByte", [](Bytes& f) { f[0] = 0x01; }, "not a dictionary", 0, NOT_A_DICTIONARY},
    {"LetterL", [](Bytes& f) { f[2] = 'M'; }, "not a dictionary", 2, NOT_A_DICTIONARY},
    {"FourthByte", [](Bytes& f) { f[3] = 0x20; }, "not a dictionary", 3, NOT_A_DICTIONARY},
    {"ShortHeader", [](Bytes& f) { f.resize(10); }, "truncated: the header", 10, TRUNCATED},
    {"FormatTag", [](Bytes& f) { f[7] = 0xB1; }, "format tag 0x004D87B1", 4, NOT_A_DICTIONARY},
    {"UnknownLowFlag", [](Bytes& f) { f[11] = 0x02; }, "unknown flag bits 0x00000002", 8},
    {"UnknownHighFlag", [](Bytes& f) { f[8] = 0x80; }, "unknown flag bits 0x80000000", 8},
    {"NoEntries", [](Bytes& f) { f[15] = 0; }, "entry count is 0", 12},
    {"EmptyTitle", [](Bytes& f) { f.erase(f.begin() + 16); }, "title is empty", 16},
    {"TitleTooLong", [](Bytes& f) { f = WithTexts(128, 1); }, "title has no end byte", 16},
    {"EndsInTitle", [](Bytes& f) { f.resize(17); }, "truncated: the file ends inside the title", 17,
     TRUNCATED},
    {"EmptyDescription", [](Bytes& f) { f.erase(f.begin() + 18); }, "description is empty", 18},
    {"DescriptionTooLong", [](Bytes& f) { f = WithTexts(1, 1024); }, "description has no end byte",
     18},
    {"EndsInDescription", [](Bytes& f) { f.resize(19); }, "ends inside the description", 19,
     TRUNCATED},
    {"LeafRoot", [](Bytes& f) { f[20] = 0x00; }, "starts with a leaf", 20},
    {"UnknownRecordKind", [](Bytes& f) { f[23] = 0x02; }, "kind byte 2", 23},
    {"RightChildBackwards",
     [](Bytes& f) {
       // Bytes 21 and 22 are the root's right child. Record 0 is the root itself, so following it
       // would lead round in a circle.
       Set(f, 21, {0x00, 0x00});
     },
     "does not lie after", 21},
    {"RightChildIsLeftChild",
     [](Bytes& f) {
       // A left child directly follows its parent, so record 1 is already the root's left child
       // and the right one can be 2 at the earliest.
       Set(f, 21, {0x00, 0x01});
     },
     "does not lie after", 21},
    {"RightChildMisplaced",
     [](Bytes& f) {
       // 9 does lie after the root, so this shows only once the left subtree has been walked and
       // is seen to end before record 8.
       Set(f, 21, {0x00, 0x09});
     },
     "right subtree starts at record 8", 21},
    {"RightChildOutOfRange",
     [](Bytes& f) {
       // Record 3 starts at 29, so its right child is in bytes 30 and 31.
       Set(f, 30, {0xFF, 0xFF});
     },
     "names right child 65535", 30},
    {"RepeatedSymbol", [](Bytes& f) { f[33] = 0x61; }, "repeats symbol 97", 39},
    {"LeafThirdByte", [](Bytes& f) { f[28] = 0x01; }, "third byte is not 0", 28},
    {"EndsInTree", [](Bytes& f) { f.resize(40); }, "truncated: tree table", 40, TRUNCATED},
    {"EndsInOffsets", [](Bytes& f) { f.resize(58); }, "truncated: the offset table of 2", 58,
     TRUNCATED},
    {"HugeEntryCount",
     [](Bytes& f) {
       // The size needs 64-bit arithmetic: 4 * 4294967295 + 52 wraps to 48 in 32 bits, which would
       // seem to fit in this 64-byte file.
       Set(f, 12, {0xFF, 0xFF, 0xFF, 0xFF});
     },
     "truncated: the offset table of 4294967295", 64, TRUNCATED},
    {"EntryCountTooHigh", [](Bytes& f) { f[15] = 3; }, "offset of entry 0 is 60", 52},
    {"FirstOffset", [](Bytes& f) { f[55] = 0x3D; }, "offset of entry 0 is 61", 52},
    {"OffsetAtEndOfFile", [](Bytes& f) { f[59] = 0x40; }, "entry 1 starts at 64, at or past", 56,
     TRUNCATED},
    {"LastEntryCutOff", [](Bytes& f) { f.resize(62); }, "entry 1 starts at 62, at or past", 56,
     TRUNCATED},
    {"RepeatedOffset", [](Bytes& f) { f[59] = 0x3C; }, "offset of entry 1 is 60, not after", 56,
     DAMAGED, true},
    {"DecreasingOffset", [](Bytes& f) { f[59] = 0x3B; }, "offset of entry 1 is 59, not after", 56,
     DAMAGED, true},
};

// Test names in listings show the case, not its bytes.
void PrintTo(const Damage& value, std::ostream* out) {
  *out << value.name;
}

void ExpectTheDamage(const ReadError& error, const Damage& damage, const char* how) {
  EXPECT_NE(error.message.find(damage.message), std::string::npos) << how << ": " << error.message;
  EXPECT_EQ(error.position, damage.position) << how << ": " << error.message;
  EXPECT_EQ(error.kind, damage.kind) << how << ": " << error.message;
}

class StructureDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(StructureDamage, IsRefusedSayingWhatAndWhere) {
  const Damage& damage = GetParam();
  Bytes file = testing::TwoEntryFile();
  damage.apply(file);
  // The full check must find every case, including those that opening lets through.
  ExpectTheDamage(VerifyDictionary(file).Error(), damage, "verify");
  const testing::EveryAccess dictionary(file);
  for (const testing::Access access : testing::EVERY_ACCESS) {
    const char* how = testing::AccessName(access);
    auto opened = dictionary.Open(access);
    if (!damage.foundByReading) {
      ASSERT_FALSE(opened.Ok()) << how;
      ExpectTheDamage(opened.Error(), damage, how);
      continue;
    }
    ASSERT_TRUE(opened.Ok()) << how << ": " << opened.Error().Describe();
    const quillory::Dictionary& reader = opened.Value();
    // Both entries depend on slot 1, at byte 56: it is the end of entry 0 and the start of entry
    // 1. Either read must therefore blame that slot, not the entry asked for.
    for (std::uint32_t index : {0u, 1u}) {
      ExpectTheDamage(reader.ReadEntry(index).Error(), damage, how);
      ExpectTheDamage(reader.ReadHeadword(index).Error(), damage, how);
    }
    // Whichever entry the search probes first, it needs slot 1, so it must fail rather than answer
    // that nothing matches.
    ExpectTheDamage(reader.Find("c").Error(), damage, how);
    ExpectTheDamage(reader.Verify().Error(), damage, how);
  }
}

// The prefix makes this suite OneDamageEach/StructureDamage, apart from the plain StructureDamage
// tests below. The case names become test names, so they must be unique and without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(OneDamageEach, StructureDamage, ::testing::ValuesIn(DAMAGES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StructureDamage, UndamagedFilesPassAndLongestTextsFit) {
  const testing::EveryAccess longest(WithTexts(127, 1023));
  for (const testing::Access access : testing::EVERY_ACCESS) {
    auto opened = longest.Open(access);
    ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
    EXPECT_EQ(opened.Value().Info().title, std::string(127, 'x'));
    EXPECT_EQ(opened.Value().Info().description, std::string(1023, 'y'));
    EXPECT_TRUE(opened.Value().Verify().Ok());
  }
  // The control for the table above: the undamaged file passes, so each refusal there comes from
  // the damage applied.
  EXPECT_TRUE(VerifyDictionary(testing::TwoEntryFile()).Ok());
}

// A tree table of thousands of records (internal ones, each claiming a right child far away)
// runs past what is read first with pread; every access finds the same fault at the same byte.
TEST(StructureDamage, ALongTreeTableIsJudgedAlikeWhateverTheAccess) {
  Bytes file = testing::TwoEntryFile();
  file.resize(20);  // header, title and description
  for (int record = 0; record < 3000; ++record) {
    // Kind 1 with right child 0xFFF0, or 65520, which lies after each of these records, so the
    // order check alone does not refuse it.
    file.insert(file.end(), {0x01, 0xFF, 0xF0});
  }
  file.insert(file.end(), {0x00, 0x61, 0x00, 0x00, 0x62, 0x00});  // two leaves
  // Leaves room after the tree for the two offset slots, 8 bytes, so the file does not end with
  // the tree.
  file.resize(file.size() + 64, 0x00);
  const testing::EveryAccess dictionary(file);
  for (const testing::Access access : testing::EVERY_ACCESS) {
    auto opened = dictionary.Open(access);
    ASSERT_FALSE(opened.Ok()) << testing::AccessName(access);
    // Each record's left child is the next one, so the walk goes down to record 2999, whose left
    // child is leaf 3000. Its right subtree must then start at 3001, and it is judged before the
    // 2999 records above it, which make the same claim.
    EXPECT_EQ(opened.Error().message,
              "tree record 2999 names right child 65520 but its right subtree starts at record "
              "3001")
        << testing::AccessName(access);
    // The 1 skips the kind byte, giving byte 9018.
    EXPECT_EQ(opened.Error().position, 20u + 3 * 2999 + 1) << testing::AccessName(access);
  }
}

// A file of zero bytes is a valid dictionary, unlike one whose header gives an entry count of 0,
// which is refused as damaged.
TEST(EmptyDictionary, TheEmptyFileHoldsNoEntries) {
  const testing::EveryAccess empty(Bytes{});
  for (const testing::Access access : testing::EVERY_ACCESS) {
    auto opened = empty.Open(access);
    ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
    const quillory::Dictionary& dictionary = opened.Value();
    EXPECT_EQ(dictionary.EntryCount(), 0u);
    EXPECT_EQ(dictionary.Info().fileSize, 0u);
    EXPECT_EQ(dictionary.Info().title, "");
    // Searches succeed with an empty result, even for the empty prefix; only asking for an entry
    // by index is an error.
    EXPECT_TRUE(dictionary.Find("a").Value().empty());
    EXPECT_TRUE(dictionary.FindPrefix("").Value().Empty());
    EXPECT_EQ(dictionary.ReadEntry(0).Error().kind, ErrorKind::OutOfRange);
    auto verified = dictionary.Verify();
    ASSERT_TRUE(verified.Ok());
    EXPECT_EQ(verified.Value().entryCount, 0u);
  }
}

}  // namespace
}  // namespace quillory::reader
