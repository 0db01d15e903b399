// Whatever the bytes, every reader path answers or refuses: truncations at every length, read
// in place, mapped and with pread, and every value at every position of the small files. Run
// under the sanitizers this also shows that nothing reads outside the file. A refusal always
// points inside the file.
#include <gtest/gtest.h>

#include "reader/VerifyDictionary.h"
#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TestDictionary.h"
#include "reader/support/WorkedExamples.h"

namespace quillory::reader {
namespace {

using testing::Bytes;

// Whether a refusal is one the reader may give for this file.
void ExpectInside(const ReadError& error, std::uint64_t fileSize) {
  EXPECT_NE(error.kind, ErrorKind::System) << error.Describe();
  EXPECT_LE(error.position, fileSize) << error.Describe();
  EXPECT_FALSE(error.message.empty());
}

template <class T>
void ExpectAnswerOrRefusal(const Result<T>& result, std::uint64_t fileSize) {
  if (!result.Ok())
    ExpectInside(result.Error(), fileSize);
}

// Runs every path over an opened dictionary; whether all its entries decode.
bool ExerciseEverything(const quillory::Dictionary& dictionary, std::uint64_t fileSize) {
  bool allEntries = true;
  std::string buffer;
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    auto entry = dictionary.ReadEntry(i, buffer);
    ExpectAnswerOrRefusal(entry, fileSize);
    ExpectAnswerOrRefusal(dictionary.ReadHeadword(i), fileSize);
    allEntries = entry.Ok() && allEntries;
  }
  const auto verified = dictionary.Verify();
  ExpectAnswerOrRefusal(verified, fileSize);
  if (verified.Ok()) {
    EXPECT_TRUE(allEntries);  // the full check passes only if at least every entry decodes
  }
  for (const char* query : {"", "a", "c", "zzz"}) {
    ExpectAnswerOrRefusal(dictionary.LowerBound(query), fileSize);
    ExpectAnswerOrRefusal(dictionary.Find(query), fileSize);
    ExpectAnswerOrRefusal(dictionary.FindPrefix(query), fileSize);
  }
  return allEntries;
}

// Opens the bytes in place from an exactly-sized copy; whether the structure passed.
bool ExerciseInPlace(const Bytes& original) {
  const Bytes file(original.begin(), original.end());
  auto opened = quillory::Dictionary::FromBytes(file);
  if (!opened.Ok()) {
    ExpectInside(opened.Error(), file.size());
    EXPECT_FALSE(VerifyDictionary(file).Ok());
    return false;
  }
  ExerciseEverything(opened.Value(), file.size());
  return true;
}

Bytes GeneratedFile() {
  testing::DictionaryPlan plan;
  plan.title = "Title";
  plan.description = "Some description";
  plan.entries = testing::CompilerOrder(
      {{"bank", "river"}, {"bank", "money"}, {"Bank\xE4", "x"}, {"cat", "meow"}, {"dog", "woof"}},
      false);
  return testing::BuildDictionary(plan);
}

TEST(DamagedBytes, EveryTruncationIsRefusedOrAnsweredWhateverTheAccess) {
  std::size_t passedStructure = 0;
  for (const Bytes& full : {testing::OneEntryFile(), testing::TwoEntryFile(), GeneratedFile()}) {
    ASSERT_TRUE(VerifyDictionary(full).Ok());
    // Length 0 is the empty dictionary, which is sound.
    for (std::size_t length = 1; length < full.size(); ++length) {
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(VerifyDictionary(cut).Ok()) << "cut at " << length;
      const testing::EveryAccess dictionary(cut);
      for (const testing::Access access : testing::EVERY_ACCESS) {
        auto opened = dictionary.Open(access);
        if (!opened.Ok()) {
          ExpectInside(opened.Error(), length);
          continue;
        }
        ++passedStructure;
        EXPECT_FALSE(ExerciseEverything(opened.Value(), length))
            << "cut at " << length << ", " << testing::AccessName(access);
      }
    }
  }
  // Cuts inside a last entry of two bytes or more keep the structure; only decoding notices.
  EXPECT_GT(passedStructure, 0u);
}

TEST(DamagedBytes, EveryValueAtEveryPositionIsRefusedOrAnswered) {
  for (const Bytes& good : {testing::OneEntryFile(), testing::TwoEntryFile()}) {
    for (std::size_t position = 0; position < good.size(); ++position) {
      for (unsigned value = 0; value < 256; ++value) {
        Bytes file = good;
        file[position] = static_cast<std::uint8_t>(value);
        ExerciseInPlace(file);
      }
    }
  }
}

TEST(DamagedBytes, FlippedBitsInAGeneratedFileAreRefusedOrAnswered) {
  const Bytes good = GeneratedFile();
  for (std::size_t position = 0; position < good.size(); ++position) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes file = good;
      file[position] ^= static_cast<std::uint8_t>(1 << bit);
      ExerciseInPlace(file);
    }
  }
}

}  // namespace
}  // namespace quillory::reader
