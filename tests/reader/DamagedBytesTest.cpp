// Whatever the bytes, every reader path answers or refuses: truncations at every length and
// every value at every position of the small files. Run under the sanitizers this also shows
// that nothing reads outside the file.
#include <gtest/gtest.h>

#include "reader/Dictionary.h"
#include "reader/DictionarySearch.h"
#include "reader/VerifyDictionary.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TestDictionary.h"
#include "reader/support/WorkedExamples.h"

namespace quillory::reader {
namespace {

using testing::Bytes;

// Runs every path; returns whether the structure passed. The bytes live in their own
// exactly-sized buffer so a read past the end is one the sanitizer sees.
bool ExerciseEverything(const Bytes& original) {
  const Bytes file(original.begin(), original.end());
  auto parsed = ParseDictionary(file);
  auto verified = VerifyDictionary(file);
  if (!parsed.Ok()) {
    EXPECT_FALSE(verified.Ok());
    return false;
  }
  const Dictionary& dictionary = parsed.Value();
  bool allEntries = true;
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    allEntries = dictionary.ReadEntry(i).Ok() && allEntries;
  }
  // Verify passes only if at least every entry decodes.
  if (verified.Ok()) {
    EXPECT_TRUE(allEntries);
  }
  for (const char* query : {"", "a", "c", "zzz"}) {
    (void)LowerBound(dictionary, query);
    (void)FindHomographs(dictionary, query);
    (void)PrefixRange(dictionary, query);
  }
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

TEST(DamagedBytes, EveryTruncationIsRefusedOrAnswered) {
  std::size_t passedStructure = 0;
  for (const Bytes& full : {testing::OneEntryFile(), testing::TwoEntryFile(), GeneratedFile()}) {
    ASSERT_TRUE(VerifyDictionary(full).Ok());
    // Length 0 is the valid dictionary without entries; every other cut is short.
    for (std::size_t length = 1; length < full.size(); ++length) {
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      passedStructure += ExerciseEverything(cut);
      EXPECT_FALSE(VerifyDictionary(cut).Ok()) << "cut at " << length;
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
        ExerciseEverything(file);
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
      ExerciseEverything(file);
    }
  }
}

}  // namespace
}  // namespace quillory::reader
