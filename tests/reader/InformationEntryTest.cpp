// The information entry (format/InformationEntry.h): entry 0 with the headword 0x01, which the
// reader leaves out of every lookup, listing and count while ReadEntry still reads it; and the
// search library, built on the reader, never meets it either.
#include <gtest/gtest.h>
#include <quillory/reader.h>
#include <quillory/search.h>

#include "support/PlainCompile.h"

namespace quillory {
namespace {

// A dictionary with the information entry, an entry whose headword only starts with 0x01, and
// two ordinary ones.
const std::string WITH_INFORMATION =
    "Title\nThe description, cut.\n"
    "\x01\nThe description, cut. And the rest\\nof it.\n"
    "\x01x\nNot the information.\n"
    "apple\nA fruit.\n"
    "apricot\nAnother fruit.\n";

TEST(InformationEntry, IsLeftOutOfLookupsListingsAndCounts) {
  for (const std::uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    const std::vector<std::uint8_t> bytes = testing::PlainCompileSource(WITH_INFORMATION, flags);
    auto opened = Dictionary::FromBytes(bytes);
    ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
    const Dictionary& dictionary = opened.Value();
    EXPECT_EQ(dictionary.InformationEntry(), std::optional<std::uint32_t>(0));
    EXPECT_EQ(dictionary.EntryCount(), 4u);  // the file's count
    EXPECT_EQ(dictionary.All().begin, 1u);
    EXPECT_EQ(dictionary.All().Size(), 3u);
    EXPECT_TRUE(dictionary.Find("\x01").Value().empty());
    EXPECT_EQ(dictionary.Find("\x01x").Value().size(), 1u);
    EXPECT_EQ(dictionary.LowerBound("").Value(), 1u);
    const IndexRange prefix = dictionary.FindPrefix("\x01").Value();
    EXPECT_EQ(prefix.begin, 1u);
    EXPECT_EQ(prefix.end, 2u);
    EXPECT_EQ(dictionary.FindPrefix("").Value().begin, 1u);
    EXPECT_EQ(dictionary.FindPrefix("", IndexRange{0, 4}).Value().begin, 1u);
    std::vector<std::uint32_t> visited;
    ASSERT_TRUE(dictionary
                    .ForEach(IndexRange{0, 4},
                             [&](std::uint32_t index, const EntryView&) {
                               visited.push_back(index);
                               return true;
                             })
                    .Ok());
    EXPECT_EQ(visited, (std::vector<std::uint32_t>{1, 2, 3}));
    visited.clear();
    ASSERT_TRUE(dictionary
                    .ForEachHeadword(IndexRange{0, 2},
                                     [&](std::uint32_t index, std::string_view) {
                                       visited.push_back(index);
                                       return true;
                                     })
                    .Ok());
    EXPECT_EQ(visited, (std::vector<std::uint32_t>{1}));
    // Read as any entry; counted by the file's own checks.
    EXPECT_EQ(dictionary.ReadEntry(0).Value().definition,
              "The description, cut. And the rest\\nof it.");
    EXPECT_EQ(dictionary.Verify().Value().entryCount, 4u);

    // Every strategy, suggestion and definition search of the search library stays clear of it.
    const search::Searcher searcher(dictionary);
    for (const auto strategy : {search::Strategy::Re, search::Strategy::Substring,
                                search::Strategy::Prefix, search::Strategy::Lev}) {
      auto hits = searcher.Match(strategy, strategy == search::Strategy::Re ? "." : "", 0);
      if (!hits.Ok())
        continue;  // a strategy that refuses an empty pattern
      for (const auto& hit : hits.Value())
        EXPECT_NE(hit.index, 0u) << search::StrategyName(strategy);
    }
    EXPECT_EQ(searcher.Match(search::Strategy::Re, ".", 0).Value().size(), 3u);
    std::uint32_t found = 0;
    ASSERT_TRUE(searcher
                    .SearchDefinitions("description", {},
                                       [&](const search::DefinitionHit&) {
                                         ++found;
                                         return true;
                                       })
                    .Ok());
    EXPECT_EQ(found, 0u);
  }
}

TEST(InformationEntry, IsThereOnlyUnderItsOwnHeadword) {
  const std::vector<std::uint8_t> bytes =
      testing::PlainCompileSource("Title\nDescription\n\x01x\nNot it.\napple\nA fruit.\n", 0);
  auto opened = Dictionary::FromBytes(bytes);
  ASSERT_TRUE(opened.Ok());
  EXPECT_EQ(opened.Value().InformationEntry(), std::nullopt);
  EXPECT_EQ(opened.Value().All().begin, 0u);
  EXPECT_EQ(opened.Value().All().Size(), 2u);
  auto empty = Dictionary::FromBytes({});
  ASSERT_TRUE(empty.Ok());
  EXPECT_EQ(empty.Value().InformationEntry(), std::nullopt);
  EXPECT_EQ(empty.Value().All().Size(), 0u);
}

}  // namespace
}  // namespace quillory
