// Full-text search of definitions against rendering every definition and searching it.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include "search/support/SearchFixture.h"
#include "support/SourceGenerator.h"

namespace quillory::search::testing {
namespace {

using quillory::testing::Random;

// The defaulted comparison lets whole result lists be checked at once, order included.
struct Found {
  std::uint32_t index;
  std::string line;
  bool operator==(const Found&) const = default;
};

// Returning true from the visitor asks for the next hit, so the count returned must equal the
// number of hits collected.
std::vector<Found> Search(const Searcher& searcher, const std::string& text, bool foldCase) {
  std::vector<Found> found;
  auto count = searcher.SearchDefinitions(text, {foldCase}, [&](const DefinitionHit& hit) {
    found.push_back({hit.index, hit.line});
    return true;
  });
  EXPECT_TRUE(count.Ok());
  EXPECT_EQ(count.Value(), found.size());
  return found;
}

// Renders each definition and takes its first match only, so an entry gives at most one Found, in
// index order, with the line on which the match begins.
std::vector<Found> Model(const Dictionary& dictionary, const std::string& text, bool foldCase) {
  std::vector<Found> found;
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    const std::string shown = RenderEscapes(dictionary.ReadEntry(i).Value().definition);
    const std::string haystack = foldCase ? FoldText(shown, false) : shown;
    const std::string needle = foldCase ? FoldText(text, false) : text;
    const std::size_t at = haystack.find(needle);
    if (at == std::string::npos)
      continue;
    // The line: count the line breaks before the match.
    const auto line = static_cast<std::size_t>(
        std::count(haystack.begin(), haystack.begin() + static_cast<long>(at), '\n'));
    // The match position belongs to the haystack, whose length folding may have changed, so it
    // cannot be used in shown. The number of line breaks carries over instead: for "x\nyn" and the
    // text "yn" one break is skipped, from becomes 2 and the line is "yn".
    std::size_t from = 0;
    for (std::size_t n = 0; n < line; ++n)
      from = shown.find('\n', from) + 1;
    const std::size_t end = shown.find('\n', from);
    found.push_back(
        {i, shown.substr(from, end == std::string::npos ? std::string::npos : end - from)});
  }
  return found;
}

TEST(DefinitionSearchTest, FindsWhatTheRenderedTextHolds) {
  Random random(11);
  // The pieces are joined without gaps, so a doubled backslash can land right before an n or t,
  // which then must not be confused with a line break or tab escape.
  const std::vector<std::string> pieces = {"an",  "n", "t", "\\n", "\\t", "\\\\",
                                           "\\x", "Ä", "ä", " ",   "ab",  "N"};
  Pairs pairs;
  for (int i = 0; i < 300; ++i) {
    std::string definition = "d";
    const std::size_t count = 1 + random.Below(10);
    for (std::size_t p = 0; p < count; ++p)
      definition += pieces[random.Below(pieces.size())];
    pairs.push_back({"w" + std::to_string(i), definition});
  }
  const MadeDictionary made(pairs, 0);
  const Searcher searcher(made.Get());
  // Some texts hold a real line break or tab, others a backslash followed by a letter; "a\nn" can
  // only match across two lines.
  for (const std::string text :
       {"n", "t", "an", "\n", "\t", "\\", "\\x", "\\n", "a\nn", "ä", "Ä", "N", "nt", "d"}) {
    for (const bool foldCase : {false, true}) {
      EXPECT_EQ(Search(searcher, text, foldCase), Model(made.Get(), text, foldCase))
          << "'" << text << "' fold " << foldCase;
    }
  }
}

TEST(DefinitionSearchTest, GbkDefinitionsAreSearchedAsText) {
  // The escape puts 島国 on a line of its own, and that line alone is reported. 国 occurs twice in
  // the first definition and once in the second, yet gives two hits, one for each entry.
  const MadeDictionary made(
      {{ToGbkForTest("日本"), ToGbkForTest("東の国\\n島国")}, {"x", ToGbkForTest("国")}}, GBK);
  const Searcher searcher(made.Get());
  const std::vector<Found> found = Search(searcher, "島", false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, "島国");
  EXPECT_EQ(Search(searcher, "国", false).size(), 2u);
}

TEST(DefinitionSearchTest, AVisitorStopsTheSearch) {
  const MadeDictionary made({{"a", "same"}, {"b", "same"}, {"c", "same"}}, 0);
  const Searcher searcher(made.Get());
  int seen = 0;
  // The visitor answers true for the first hit and false for the second. The hit that stopped the
  // search is still counted, and the third entry is not visited.
  auto count =
      searcher.SearchDefinitions("same", {}, [&](const DefinitionHit&) { return ++seen < 2; });
  ASSERT_TRUE(count.Ok());
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(count.Value(), 2u);
}

}  // namespace
}  // namespace quillory::search::testing
