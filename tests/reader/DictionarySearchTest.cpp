// Lookups against a sorted list of the entries, on generated files under both orders.
#include <gtest/gtest.h>

#include <algorithm>

#include "format/DictionaryFormat.h"
#include "reader/DictionarySearch.h"
#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/RandomEntries.h"
#include "reader/support/TestDictionary.h"

namespace quillory::reader {
namespace {

using testing::OrderKey;

// Strips only the space byte, so "bank  " gives "bank" while "bank\tx" stays whole. A text of
// nothing but spaces ends up empty.
std::string WithoutTrailingSpaces(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// The entries stand in the order they were written to the file, so entries[i] is what the
// dictionary must return for index i.
struct Generated {
  std::vector<Entry> entries;
  std::vector<std::uint8_t> file;
};

// The same ignoreCase picks both the sort order and the flag in the file. If the two disagreed,
// the model and the reader would search under different orders.
Generated Generate(std::uint32_t seed, bool ignoreCase) {
  Generated generated;
  generated.entries = testing::CompilerOrder(testing::RandomEntries(seed, 150), ignoreCase);
  testing::DictionaryPlan plan;
  plan.entries = generated.entries;
  plan.flags = ignoreCase ? FLAG_IGNORE_CASE | FLAG_GBK : FLAG_GBK;
  generated.file = testing::BuildDictionary(plan);
  return generated;
}

class SearchUnderOrder : public ::testing::TestWithParam<bool> {};

// Folds the headwords into plain sorted keys and answers each query from them by standard search
// or full scan, then demands the same indexes from the reader, for each way of opening the file.
TEST_P(SearchUnderOrder, MatchesTheSortedModelWhateverTheAccess) {
  const bool ignoreCase = GetParam();
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const Generated generated = Generate(seed, ignoreCase);
    std::vector<std::string> keys;
    // Folding once lets std::lower_bound use plain string comparison, which takes bytes as
    // unsigned. It needs these keys sorted, which holds because the entries were ordered under the
    // same ignoreCase.
    for (const Entry& entry : generated.entries)
      keys.push_back(OrderKey(entry.headword, ignoreCase));

    std::vector<std::string> queries;
    // Multiplying by 1000 keeps the query seeds of the runs apart: 1000 to 1149 for the first,
    // 2000 to 2149 for the second.
    for (std::uint32_t q = 0; q < 150; ++q)
      queries.push_back(testing::RandomText(seed * 1000 + q, 4));
    // Random texts may miss every entry. The headwords themselves guarantee exact hits, including
    // copies that end in spaces.
    for (const Entry& entry : generated.entries)
      queries.push_back(entry.headword);

    const testing::EveryAccess file(generated.file);
    for (const testing::Access access : testing::EVERY_ACCESS) {
      auto opened = file.Open(access);
      ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
      const Dictionary& dictionary = opened.Value();
      ASSERT_EQ(dictionary.Info().ignoreCase, ignoreCase);
      // The checks below compare indexes alone, so first make sure that each index names the same
      // headword in the file and in the model.
      for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
        EXPECT_EQ(dictionary.ReadHeadword(i).Value(), generated.entries[i].headword);
      }

      for (const std::string& query : queries) {
        const std::string key = OrderKey(query, ignoreCase);
        auto lower = dictionary.LowerBound(query);
        ASSERT_TRUE(lower.Ok());
        EXPECT_EQ(lower.Value(), std::lower_bound(keys.begin(), keys.end(), key) - keys.begin())
            << "lower bound of '" << query << "'";

        std::vector<std::uint32_t> prefixed;
        // Scans every key instead of stopping at the first mismatch. A match outside the run would
        // then show up as a difference from the unbroken range the reader returns.
        for (std::uint32_t i = 0; i < keys.size(); ++i) {
          if (keys[i].starts_with(key))
            prefixed.push_back(i);
        }
        auto range = dictionary.FindPrefix(query);
        ASSERT_TRUE(range.Ok());
        std::vector<std::uint32_t> got;
        for (std::uint32_t i = range.Value().begin; i < range.Value().end; ++i)
          got.push_back(i);
        EXPECT_EQ(got, prefixed) << "prefix '" << query << "'";

        // Copy k of a headword is the headword with k spaces appended.
        const std::string base = WithoutTrailingSpaces(query);
        // Pairs of index and copy number in ascending index order, so the comparison also fixes
        // the order in which Find lists its matches.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> homographs;
        for (std::uint32_t i = 0; i < keys.size(); ++i) {
          if (WithoutTrailingSpaces(keys[i]) == OrderKey(base, ignoreCase)) {
            // The key is as long as its headword, so the surplus length is the copy number: "bank
            // " has 6 bytes against 4 for "bank", which makes it copy 2.
            homographs.emplace_back(i, keys[i].size() - base.size());
          }
        }
        auto found = dictionary.Find(base);
        ASSERT_TRUE(found.Ok());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> matches;
        for (const Match& match : found.Value())
          matches.emplace_back(match.index, match.copy);
        EXPECT_EQ(matches, homographs) << "homographs of '" << base << "'";
      }
    }
  }
}

// The instantiation covers every TEST_P of the suite, including the one defined further down.
INSTANTIATE_TEST_SUITE_P(Orders, SearchUnderOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "IgnoreCase" : "ByteOrder"; });

// Keeps the trailing spaces of each headword in the text, so "bank =money" shows that copy 1 was
// found, and in which place.
std::vector<std::string> HomographTexts(const ParsedFile& dictionary, std::string_view word) {
  std::vector<std::string> texts;
  for (const Match& match : FindHomographs(dictionary, word).Value()) {
    const Entry entry = dictionary.ReadEntry(match.index).Value();
    texts.push_back(entry.headword + "=" + entry.definition);
  }
  return texts;
}

// FindPrefix(prefix, within) narrows a prefix a byte at a time: each longer prefix searched
// within the range of the shorter one, and within any range that holds its entries, gives the
// range of a search of the whole dictionary and of the model.
TEST_P(SearchUnderOrder, NarrowsAPrefixWithinTheRangeOfAShorterOne) {
  const bool ignoreCase = GetParam();
  const Generated generated = Generate(29, ignoreCase);
  auto opened = quillory::Dictionary::FromBytes(generated.file);
  ASSERT_TRUE(opened.Ok());
  const Dictionary& dictionary = opened.Value();
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    // Even seeds take a real headword, whose prefixes all have entries; odd ones take random text,
    // which can run out of matches partway.
    const std::string word = seed % 2 == 0
                                 ? generated.entries[seed % generated.entries.size()].headword
                                 : testing::RandomText(seed, 6);
    IndexRange shorter = dictionary.All();
    for (std::size_t length = 1; length <= word.size(); ++length) {
      const std::string prefix = word.substr(0, length);
      auto narrowed = dictionary.FindPrefix(prefix, shorter);
      auto whole = dictionary.FindPrefix(prefix);
      ASSERT_TRUE(narrowed.Ok() && whole.Ok()) << prefix;
      // Both ends are compared, so even an empty range must lie at the same index. That holds
      // while narrowing: if no key starts with "bx", none can sort between "bx" and "bxq" either.
      EXPECT_EQ(narrowed.Value().begin, whole.Value().begin) << prefix;
      EXPECT_EQ(narrowed.Value().end, whole.Value().end) << prefix;
      std::uint32_t modelCount = 0;
      for (const Entry& entry : generated.entries) {
        modelCount += quillory::testing::StartsWithUnder(entry.headword, prefix, ignoreCase);
      }
      EXPECT_EQ(whole.Value().Size(), modelCount) << prefix;
      // Any range holding the entries serves as well, one a little wider than they need.
      const IndexRange wider{whole.Value().begin > 3 ? whole.Value().begin - 3 : 0,
                             std::min(whole.Value().end + 5, dictionary.EntryCount())};
      auto withinWider = dictionary.FindPrefix(prefix, wider);
      ASSERT_TRUE(withinWider.Ok());
      EXPECT_EQ(withinWider.Value().begin, whole.Value().begin) << prefix;
      EXPECT_EQ(withinWider.Value().end, whole.Value().end) << prefix;
      shorter = narrowed.Value();
    }
  }
}

// A tab (0x09) sorts before a space (0x20), so the order is "bank", "bank\tx", "bank ", "bank  ",
// "banker". The copies sit at 0, 2 and 3, and a search that stopped at the first other headword
// would miss two of them.
TEST(Homographs, AreFoundAcrossAHeadwordThatSortsBetweenThem) {
  const auto entries = testing::CompilerOrder(
      {{"bank", "river"}, {"bank", "money"}, {"bank\tx", "tab"}, {"bank", "tilt"}, {"banker", "b"}},
      false);
  ASSERT_EQ(entries[1].headword, "bank\tx");  // the copies are not neighbours
  testing::DictionaryPlan plan;
  plan.entries = entries;
  const auto file = testing::BuildDictionary(plan);
  auto dictionary = ParseFile(file);
  ASSERT_TRUE(dictionary.Ok());
  EXPECT_EQ(HomographTexts(dictionary.Value(), "bank"),
            (std::vector<std::string>{"bank=river", "bank =money", "bank  =tilt"}));
  EXPECT_EQ(HomographTexts(dictionary.Value(), "bank\tx"),
            (std::vector<std::string>{"bank\tx=tab"}));
  // A mere prefix of a headword is no homograph, and without the ignore-case flag a capital makes
  // a different word.
  EXPECT_TRUE(HomographTexts(dictionary.Value(), "ban").empty());
  EXPECT_TRUE(HomographTexts(dictionary.Value(), "Bank").empty());
}

TEST(Homographs, IgnoreCaseFindsCopiesWhateverTheirCase) {
  testing::DictionaryPlan plan;
  plan.flags = FLAG_IGNORE_CASE;
  plan.entries =
      testing::CompilerOrder({{"Bank", "upper"}, {"bank", "lower"}, {"BANKS", "x"}}, true);
  // Copies are counted across case: "bank" folds to the same key as "Bank", so it is the one that
  // gets the space.
  ASSERT_EQ(plan.entries[1].headword, "bank ");
  const auto file = testing::BuildDictionary(plan);
  auto dictionary = ParseFile(file);
  ASSERT_TRUE(dictionary.Ok());
  EXPECT_EQ(HomographTexts(dictionary.Value(), "bANK"),
            (std::vector<std::string>{"Bank=upper", "bank =lower"}));
  // The prefix also takes in "BANKS", hence three entries where the homograph search gives two.
  auto range = PrefixRange(dictionary.Value(), "bank");
  ASSERT_TRUE(range.Ok());
  EXPECT_EQ(range.Value().end - range.Value().begin, 3u);
}

// A file of zero bytes parses as a dictionary without entries. Every search must then succeed with
// an empty answer instead of an error, for the empty key and a high byte too.
TEST(SearchEmptyDictionary, FindsNothingAndDecodesNothing) {
  const std::vector<std::uint8_t> empty;
  auto dictionary = ParseFile(empty);
  ASSERT_TRUE(dictionary.Ok());
  for (const char* key : {"", "a", "\xFF"}) {
    auto lower = LowerBound(dictionary.Value(), key);
    ASSERT_TRUE(lower.Ok()) << key;
    EXPECT_EQ(lower.Value(), 0u) << key;
    auto found = FindHomographs(dictionary.Value(), key);
    ASSERT_TRUE(found.Ok()) << key;
    EXPECT_TRUE(found.Value().empty()) << key;
    auto range = PrefixRange(dictionary.Value(), key);
    ASSERT_TRUE(range.Ok()) << key;
    EXPECT_EQ(range.Value().begin, range.Value().end) << key;
  }
}

}  // namespace
}  // namespace quillory::reader
