// The table decoder against the one-bit-at-a-time model, on generated files and on the
// same files with bits flipped in their entry data.
#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "format/HeadwordOrder.h"
#include "reader/BatchDecoder.h"
#include "reader/ParsedFile.h"
#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/RandomEntries.h"
#include "reader/support/TestDictionary.h"

namespace quillory::reader {
namespace {

using testing::TreeShape;

struct Shape {
  const char* name;
  TreeShape shape;
  bool allSymbols;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const Shape& value, std::ostream* out) {
  *out << value.name;
}

class TableDecoder : public ::testing::TestWithParam<Shape> {
 protected:
  testing::DictionaryPlan Plan(std::uint32_t seed) const {
    testing::DictionaryPlan plan;
    plan.entries = testing::CompilerOrder(testing::RandomEntries(seed, 80), false);
    plan.shape = GetParam().shape;
    plan.allSymbols = GetParam().allSymbols;
    return plan;
  }
};

constexpr std::size_t TREE_START = 20;  // after title 'T' and description 'D'

// The searches' fast comparison answers exactly when the checked one does, and the same.
void ExpectSameComparisons(const ParsedFile& dictionary, std::uint32_t index,
                           const std::string& headword) {
  for (const std::string& key : {std::string(), headword, headword.substr(0, headword.size() / 2),
                                 headword + "a", std::string("\x01"), std::string("\xFE")}) {
    KeyComparison fast;
    const bool answered = dictionary.CompareHeadwordInMemory(index, key, fast);
    const auto checked = dictionary.CompareHeadword(index, key);
    if (!answered) {
      continue;  // the checked way answers then, error or not
    }
    ASSERT_TRUE(checked.Ok()) << "entry " << index << ": " << checked.Error().Describe();
    EXPECT_EQ(fast.order, checked.Value().order) << "entry " << index << ", key " << key;
    EXPECT_EQ(fast.startsWithKey, checked.Value().startsWithKey) << "entry " << index;
    if (!headword.empty()) {
      EXPECT_EQ(fast.order, CompareHeadwords(headword, key, dictionary.IgnoreCase()));
    }
  }
}

// Iteration (which decodes entries in pairs) visits the model's entries up to the first one
// the model cannot decode, and stops there with that entry's error.
void ExpectIterationAsModel(const std::vector<std::uint8_t>& file, const ParsedFile& dictionary) {
  auto opened = quillory::Dictionary::FromBytes(file);
  ASSERT_TRUE(opened.Ok());
  std::uint32_t expected = 0;
  while (expected < dictionary.EntryCount()) {
    const EntrySpan span = dictionary.Locate(expected).Value();
    if (!testing::SlowDecodeEntry(file, TREE_START, span.start, span.end))
      break;
    ++expected;
  }
  std::uint32_t next = 0;
  auto visited = opened.Value().ForEach(
      opened.Value().All(), [&](std::uint32_t index, const EntryView& entry) {
        const EntrySpan span = dictionary.Locate(index).Value();
        const auto slow = testing::SlowDecodeEntry(file, TREE_START, span.start, span.end);
        EXPECT_EQ(index, next++);
        EXPECT_TRUE(slow.has_value()) << "entry " << index;
        if (slow) {
          EXPECT_EQ(entry.headword, slow->headword) << "entry " << index;
          EXPECT_EQ(entry.definition, slow->definition) << "entry " << index;
        }
        return true;
      });
  EXPECT_EQ(next, expected);
  if (expected == dictionary.EntryCount()) {
    ASSERT_TRUE(visited.Ok()) << visited.Error().Describe();
    EXPECT_EQ(visited.Value(), expected);
  } else {
    ASSERT_FALSE(visited.Ok());
    EXPECT_EQ(visited.Error().message, dictionary.ReadEntry(expected).Error().message);
  }
}

// A cursor, read in steps of every size that matters (one byte, less than a table step, one
// step, more, a pread piece and more), gives the model's entry, or where the model cannot
// decode it, StreamEntry's error.
void ExpectCursorAsModel(const std::vector<std::uint8_t>& file, const ParsedFile& dictionary) {
  auto opened = quillory::Dictionary::FromBytes(file);
  ASSERT_TRUE(opened.Ok());
  constexpr std::size_t STEPS[] = {0, 1, 3, 8, 9, 61, 16 * 1024 + 5};  // 0 is taken as 1
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    const EntrySpan span = dictionary.Locate(i).Value();
    const auto slow = testing::SlowDecodeEntry(file, TREE_START, span.start, span.end);
    const std::size_t most = STEPS[i % std::size(STEPS)];
    auto cursor = opened.Value().Cursor(i);
    ASSERT_TRUE(cursor.Ok());
    std::string parts[2];
    Result<std::size_t> next = std::size_t{1};
    std::string piece;
    while (next.Ok() && next.Value() > 0 && (next = cursor.Value().Next(piece, most)).Ok() &&
           next.Value() > 0) {
      ASSERT_LE(next.Value(), std::max<std::size_t>(most, 1)) << "entry " << i;
      ASSERT_EQ(piece.size(), next.Value());
      const bool headword = cursor.Value().Part() == EntryPart::Headword;
      EXPECT_FALSE(headword && !parts[1].empty()) << "entry " << i << ": headword first";
      parts[headword ? 0 : 1] += piece;
      piece.clear();
    }
    ASSERT_EQ(next.Ok(), slow.has_value()) << "entry " << i;
    if (slow) {
      EXPECT_EQ(parts[0], slow->headword) << "entry " << i << ", steps of " << most;
      EXPECT_EQ(parts[1], slow->definition) << "entry " << i << ", steps of " << most;
      EXPECT_EQ(cursor.Value().Next(piece, most).Value(), 0u) << "the end stays the end";
    } else {
      struct Nothing : EntrySink {
        bool Write(EntryPart, std::string_view) override { return true; }
      } nothing;
      const auto streamed = opened.Value().StreamEntry(i, nothing);
      ASSERT_FALSE(streamed.Ok());
      EXPECT_EQ(next.Error().message, streamed.Error().message) << "entry " << i;
      EXPECT_EQ(next.Error().position, streamed.Error().position) << "entry " << i;
      EXPECT_EQ(cursor.Value().Next(piece, most).Error().message, next.Error().message);
    }
  }
}

void ExpectSameAsModel(const std::vector<std::uint8_t>& file, const ParsedFile& dictionary) {
  ExpectIterationAsModel(file, dictionary);
  ExpectCursorAsModel(file, dictionary);
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    const auto fast = dictionary.ReadEntry(i);
    const EntrySpan span = dictionary.Locate(i).Value();
    const auto slow = testing::SlowDecodeEntry(file, TREE_START, span.start, span.end);
    ASSERT_EQ(fast.Ok(), slow.has_value()) << "entry " << i;
    if (slow) {
      EXPECT_EQ(fast.Value().headword, slow->headword) << "entry " << i;
      EXPECT_EQ(fast.Value().definition, slow->definition) << "entry " << i;
      // The headword alone, decoded up to its 0x00, is the same.
      std::string headword;
      EXPECT_TRUE(dictionary.ReadHeadword(i, headword).Ok()) << "entry " << i;
      EXPECT_EQ(headword, slow->headword) << "entry " << i;
    }
    ExpectSameComparisons(dictionary, i, slow ? slow->headword : std::string());
  }
}

TEST_P(TableDecoder, DecodesGeneratedFilesLikeTheModelAndTheSource) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    const auto plan = Plan(seed);
    const auto file = testing::BuildDictionary(plan);
    auto parsed = ParseFile(file);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().Describe();
    ExpectSameAsModel(file, parsed.Value());
    for (std::uint32_t i = 0; i < parsed.Value().EntryCount(); ++i) {
      EXPECT_EQ(parsed.Value().ReadEntry(i).Value().headword, plan.entries[i].headword);
      EXPECT_EQ(parsed.Value().ReadEntry(i).Value().definition, plan.entries[i].definition);
    }
  }
}

TEST_P(TableDecoder, AgreesWithTheModelOnFlippedBits) {
  std::mt19937 random(7);
  const auto original = testing::BuildDictionary(Plan(11));
  const std::size_t dataStart = ParseFile(original).Value().EntryDataStart();
  std::uniform_int_distribution<std::size_t> position(dataStart, original.size() - 1);
  std::uniform_int_distribution<int> bit(0, 7);
  for (int round = 0; round < 300; ++round) {
    auto file = original;
    for (int flips = 1 + round % 3; flips > 0; --flips) {
      file[position(random)] ^= static_cast<std::uint8_t>(1 << bit(random));
    }
    auto parsed = ParseFile(file);  // entry data is not part of the structure
    ASSERT_TRUE(parsed.Ok());
    ExpectSameAsModel(file, parsed.Value());
  }
}

// The two runs of iteration's decoder, split anywhere, against the model, entry by entry, over
// sound files and files with flipped bits; the memory ends with the file, so a load past it
// is one the sanitizers see.
TEST_P(TableDecoder, DecodesRunsLikeTheModelWhereverTheySplit) {
  std::mt19937 random(5);
  const auto original = testing::BuildDictionary(Plan(13));
  const std::size_t dataStart = ParseFile(original).Value().EntryDataStart();
  std::uniform_int_distribution<std::size_t> position(dataStart, original.size() - 1);
  for (int round = 0; round < 60; ++round) {
    auto file = original;
    for (int flips = round % 3; flips > 0; --flips) {
      file[position(random)] ^= static_cast<std::uint8_t>(1 << random() % 8);
    }
    auto parsed = ParseFile(file);
    ASSERT_TRUE(parsed.Ok());
    const ParsedFile& dictionary = parsed.Value();
    std::vector<BatchEntry> entries(dictionary.EntryCount());
    std::vector<std::vector<char>> outputs;
    for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
      const EntrySpan span = dictionary.Locate(i).Value();
      outputs.emplace_back(BatchOutputRoom(span.end - span.start));
      entries[i] = {file.data() + span.start, file.data() + span.end, file.data() + file.size(),
                    outputs.back().data()};
    }
    const std::size_t split = 1 + random() % (entries.size() - 1);
    const std::span<BatchEntry> all(entries);
    DecodeBatch(dictionary.Windows(), all.first(split), all.subspan(split));
    for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
      const EntrySpan span = dictionary.Locate(i).Value();
      const auto slow = testing::SlowDecodeEntry(file, TREE_START, span.start, span.end);
      ASSERT_EQ(entries[i].fault == EntryFault::None, slow.has_value())
          << "entry " << i << ", round " << round;
      if (slow) {
        const std::string text(entries[i].out, entries[i].totalBytes);
        EXPECT_EQ(text.substr(0, entries[i].headwordBytes), slow->headword) << "entry " << i;
        EXPECT_EQ(text.substr(entries[i].headwordBytes), slow->definition) << "entry " << i;
      }
    }
  }
}

// Everything a sink receives and the answer, as text, so two ways of streaming compare whole.
std::string Streamed(const quillory::Dictionary& dictionary, std::uint32_t index) {
  struct Recorder : EntrySink {
    bool Write(EntryPart part, std::string_view piece) override {
      text += part == EntryPart::Headword ? "H:" : "D:";
      text += piece;
      text += '|';
      return true;
    }
    std::string text;
  } recorder;
  const auto result = dictionary.StreamEntry(index, recorder);
  if (!result.Ok())
    return recorder.text + " error: " + result.Error().Describe();
  return recorder.text + " " + std::to_string(result.Value().headwordBytes) + "+" +
         std::to_string(result.Value().definitionBytes);
}

// Streaming from memory (several symbols per step) hands on what streaming with pread (a byte
// per step) does, and gives the same errors at the same positions, on flipped bits.
TEST_P(TableDecoder, StreamsFromMemoryAsWithPread) {
  std::mt19937 random(9);
  const auto original = testing::BuildDictionary(Plan(17));
  const std::size_t dataStart = ParseFile(original).Value().EntryDataStart();
  std::uniform_int_distribution<std::size_t> position(dataStart, original.size() - 1);
  std::size_t errors = 0;
  for (int round = 0; round < 40; ++round) {
    auto file = original;
    for (int flips = round % 3; flips > 0; --flips) {
      file[position(random)] ^= static_cast<std::uint8_t>(1 << random() % 8);
    }
    const testing::EveryAccess access(file);
    auto inMemory = access.Open(testing::Access::InPlace);
    auto withPread = access.Open(testing::Access::Pread);
    ASSERT_TRUE(inMemory.Ok() && withPread.Ok());
    for (std::uint32_t i = 0; i < inMemory.Value().EntryCount(); ++i) {
      const std::string streamed = Streamed(inMemory.Value(), i);
      EXPECT_EQ(streamed, Streamed(withPread.Value(), i)) << "entry " << i << ", round " << round;
      errors += streamed.find(" error: ") != std::string::npos;
    }
  }
  EXPECT_GT(errors, 0u);  // the flips reached the checks
}

INSTANTIATE_TEST_SUITE_P(Trees, TableDecoder,
                         ::testing::Values(Shape{"Huffman", TreeShape::Huffman, false},
                                           Shape{"Chain", TreeShape::Chain, false},
                                           Shape{"Chain256", TreeShape::Chain, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableDecoderLongCodes, DecodesCodesOf255Bits) {
  // With all 256 byte values in a chain, 0xFE and 0xFF (the last two) have 255-bit codes,
  // 0x00 one bit and 0x01 two.
  testing::DictionaryPlan plan;
  plan.entries = {{"\xFE\x01", "\xFE"}, {"\xFE\x02", "x"}};
  plan.shape = TreeShape::Chain;
  plan.allSymbols = true;
  const auto file = testing::BuildDictionary(plan);
  auto parsed = ParseFile(file);
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Describe();
  const EntrySpan span = parsed.Value().Locate(0).Value();
  EXPECT_EQ(span.end - span.start, (255 + 2 + 1 + 255 + 255 + 7) / 8u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    auto entry = parsed.Value().ReadEntry(i);
    ASSERT_TRUE(entry.Ok()) << entry.Error().Describe();
    EXPECT_EQ(entry.Value().headword, plan.entries[i].headword);
    EXPECT_EQ(entry.Value().definition, plan.entries[i].definition);
  }
}

}  // namespace
}  // namespace quillory::reader
