// The match strategies against plain models, and regular expressions from strangers.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include <thread>

#include "search/Patterns.h"
#include "search/support/SearchFixture.h"
#include "search/support/SearchModel.h"
#include "support/SourceGenerator.h"

namespace quillory::search::testing {
namespace {

using quillory::testing::Random;

// Keeps the order of the hits and drops their kinds and entries, so that a result can be compared
// with the model's plain list.
std::vector<std::string> Names(const std::vector<HeadwordHit>& hits) {
  std::vector<std::string> names;
  for (const HeadwordHit& hit : hits)
    names.push_back(hit.headword);
  return names;
}

// Makes 500 entries of one to three syllables. With so few syllables short words tend to repeat,
// which gives headwords with copies; the numbered definitions keep those entries apart.
Pairs GeneratedPairs(Random& random, bool ascii) {
  const std::vector<std::string> syllables = {"ba", "Ca", "de", "do", "ra", "Re", "mi",
                                              "so", "té", "Lä", "nö", "ka", "an", "er"};
  Pairs pairs;
  for (int i = 0; i < 500; ++i) {
    std::string word;
    const std::size_t count = 1 + random.Below(3);
    for (std::size_t s = 0; s < count; ++s) {
      std::string syllable = syllables[random.Below(ascii ? 9 : syllables.size())];
      word += syllable;
      // About one join in eight gets a space or a hyphen, which gives the word, first and last
      // strategies something to split. The test on s keeps a separator from ending the headword.
      if (random.Below(8) == 0 && s + 1 < count)
        word += random.Below(2) == 0 ? " " : "-";
    }
    pairs.push_back({word, "d" + std::to_string(i)});
  }
  return pairs;
}

// A strategy and the patterns to run under it, each as its own search.
struct StrategyCase {
  Strategy strategy;
  std::vector<std::string> patterns;
};

// The parameter is the dictionary's flags, and also shifts the random seed in the tests that
// generate their headwords.
class StrategyModelTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(StrategyModelTest, EachFindsTheModelsHeadwordsInOrder) {
  Random random(5 + GetParam());
  const MadeDictionary made(GeneratedPairs(random, false), GetParam());
  const Searcher searcher(made.Get());
  const ModelDictionary model = ReadModel(made.Get());
  // Most rows mix capitals and small letters, ask for accented syllables without their marks, and
  // end in a pattern meant to find nothing. The NPrefix row also has zeros, an empty prefix, a
  // number beyond the 500 entries, a pattern with no fields at all and one whose first field is no
  // number; what each should give is left to the model.
  const std::vector<StrategyCase> cases = {
      {Strategy::Exact, {"bade", "BADE", "Lä", "la", "x"}},
      {Strategy::Prefix, {"", "b", "B", "ca", "CA", "la", "LÄ", "te", "Té", "dora", "zz"}},
      {Strategy::Substring, {"a", "ER", "ore", "ate", "TE", "a d", "z"}},
      {Strategy::Suffix, {"a", "SO", "te", "reso", "z"}},
      {Strategy::Word, {"ba", "de", "CA", "mi", "te", "z"}},
      {Strategy::Lev, {"bade", "cA", "ter", "a", "lano", "doremi"}},
      {Strategy::DLev, {"bade", "cA", "abde", "lano"}},
      {Strategy::First, {"ba", "de", "CA", "la", "te", "z"}},
      {Strategy::Last, {"a", "so", "te", "mi", "RE", "z"}},
      {Strategy::NPrefix, {"0#3#b", "2#2#b", "1#100#", "5#0#b", "999#1#c", "b", "x#1#b"}},
  };
  for (const StrategyCase& each : cases) {
    for (const std::string& pattern : each.patterns) {
      // The model's full list serves both checks: the unlimited search must equal it, and the
      // limited one must equal its beginning.
      const std::vector<std::string> expected = ModelMatch(model, each.strategy, pattern);
      auto all = searcher.Match(each.strategy, pattern, 0);
      ASSERT_TRUE(all.Ok()) << all.Error().Describe();
      EXPECT_EQ(Names(all.Value()), expected)
          << StrategyName(each.strategy) << " '" << pattern << "'";
      // A limit keeps the first ones.
      auto three = searcher.Match(each.strategy, pattern, 3);
      ASSERT_TRUE(three.Ok());
      // The smaller of 3 and the size is taken because an iterator moved past end() is undefined
      // when fewer than three are expected.
      const std::vector<std::string> firstThree(
          expected.begin(),
          expected.begin() + static_cast<long>(std::min<std::size_t>(3, expected.size())));
      EXPECT_EQ(Names(three.Value()), firstThree)
          << StrategyName(each.strategy) << " '" << pattern << "' limit 3";
    }
  }
}

TEST_P(StrategyModelTest, RegularExpressionsAgreeWithABacktrackingModel) {
  Random random(7 + GetParam());
  const MadeDictionary made(GeneratedPairs(random, true), GetParam());
  const Searcher searcher(made.Get());
  const ModelDictionary model = ReadModel(made.Get());
  // Re takes the extended syntax and Regexp the basic one, where groups and counts are written
  // with backslashes and a bare + is an ordinary character: "a+" there looks for an a followed by
  // a plus sign. "a*" can match nothing at all, so it finds every headword.
  const std::vector<StrategyCase> cases = {
      {Strategy::Re, {"^ba", "so$", "d.r", "(ra|mi)+do", "^(ba|ca)*$", "e{2}", "[bc]a[^ ]", "RE"}},
      {Strategy::Regexp,
       {"^ba", "so$", "d.r", "\\(ra\\)\\{1,2\\}do", "a*", "^\\(ba\\)*$", "a+", "[[:alpha:]]o$"}},
  };
  for (const StrategyCase& each : cases) {
    for (const std::string& pattern : each.patterns) {
      auto got = searcher.Match(each.strategy, pattern, 0);
      ASSERT_TRUE(got.Ok()) << pattern << ": " << got.Error().Describe();
      EXPECT_EQ(Names(got.Value()), ModelMatch(model, each.strategy, pattern))
          << StrategyName(each.strategy) << " '" << pattern << "'";
    }
  }
}

// Headwords whose escapes render a line break or a tab are tested whole, beside the one pass
// over the others joined line by line; patterns that match an empty line, a line's ends or a
// line break must find just what a test of each headword finds, limits included.
TEST_P(StrategyModelTest, ScansAgreeWithTheModelAroundRenderedLineBreaks) {
  // After C++ has read the literals, "a\\nb" holds one backslash before the n and "b\\\\nb" holds
  // two, so the scan has to tell an escaped line break from an escaped backslash. "a\\n" puts the
  // break at the very end, where an empty last line could be mistaken for a headword.
  const MadeDictionary made({{"ab", "1"},
                             {"a\\nb", "2"},
                             {"b\\\\nb", "3"},
                             {"c\\tb", "4"},
                             {"ba", "5"},
                             {"x", "6"},
                             {"a\\n", "7"},
                             {"Ba b", "8"}},
                            GetParam());
  const Searcher searcher(made.Get());
  const ModelDictionary model = ReadModel(made.Get());
  // "a[^c]b" is the sort of pattern that could match across the join of two headwords, one ending
  // in a and the next starting with b, if the break between them counted as a character. The
  // regular expression "\\\\" is an escaped backslash, so it looks for the same single one as the
  // Substring pattern "\\".
  const std::vector<StrategyCase> cases = {
      {Strategy::Substring, {"b", "a", "\\", "x"}},
      {Strategy::Suffix, {"b", "a", "\\nb"}},
      {Strategy::Word, {"b", "a", "ba"}},
      {Strategy::Re, {"^$", "a*", "^b", "b$", "[^x]", "a[^c]b", "\\\\", "^"}},
      {Strategy::Regexp, {"^b", "b$", "a*", "[^a]*"}},
  };
  for (const StrategyCase& each : cases) {
    for (const std::string& pattern : each.patterns) {
      const std::vector<std::string> expected = ModelMatch(model, each.strategy, pattern);
      for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        auto got = searcher.Match(each.strategy, pattern, limit);
        ASSERT_TRUE(got.Ok()) << pattern << ": " << got.Error().Describe();
        // Zero stands for no limit, so all of the model's headwords are expected then; otherwise
        // the limit is capped at what there is.
        const std::size_t keep = limit == 0 ? expected.size() : std::min(limit, expected.size());
        EXPECT_EQ(
            Names(got.Value()),
            std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(keep)))
            << StrategyName(each.strategy) << " '" << pattern << "' limit " << limit;
      }
    }
  }
}

// A Searcher with threads makes its table of headwords in parts, one a thread; what its scans
// find, copies counted and limits kept, is what the model finds.
TEST_P(StrategyModelTest, ScansOverATableMadeInPartsAgreeWithTheModel) {
  Random random(13 + GetParam());
  const std::vector<std::string> syllables = {"ba", "Ca", "de", "do", "ra", "Re", "mi", "so"};
  Pairs pairs;
  for (int i = 0; i < 9000; ++i) {
    std::string word;
    // The count is drawn once, in the initialiser, and run down to zero, giving one to three
    // syllables.
    for (std::size_t s = 1 + random.Below(3); s > 0; --s)
      word += syllables[random.Below(syllables.size())];
    // Without the extra letter there are only 8 + 64 + 512 = 584 different words, and about 900 of
    // the 9000 entries fall among them, so repeats are certain to be plentiful.
    if (random.Below(10) != 0)  // the others come more than once: copies
      word += static_cast<char>('a' + random.Below(26));
    // Flipping the bit 0x20 changes the case of an ASCII letter: "ba" becomes "Ba" and "Ca"
    // becomes "ca". The syllables here are all ASCII, so the first byte is a letter by itself.
    if (random.Below(4) == 0)  // in an ignore-case dictionary a copy of another spelling
      word[0] = static_cast<char>(word[0] ^ 0x20);
    pairs.push_back({word, "d"});
  }
  const MadeDictionary made(pairs, GetParam());
  const Searcher searcher(made.Get(), 3);
  const ModelDictionary model = ReadModel(made.Get());
  // Counts the hits that have more than one entry, so that the check at the end can show the
  // comparison of entries was not made on single ones alone.
  std::size_t withCopies = 0;
  const std::vector<StrategyCase> cases = {
      {Strategy::Substring, {"ado", "Ra"}},
      {Strategy::Suffix, {"ea", "S"}},
      {Strategy::Re, {"^d.*[a-f]$", "ba$"}},
  };
  for (const StrategyCase& each : cases) {
    for (const std::string& pattern : each.patterns) {
      const std::vector<std::string> expected = ModelMatch(model, each.strategy, pattern);
      // More than ten must be expected, or the limit of 10 below would cut nothing off and test no
      // more than the unlimited search does.
      EXPECT_GT(expected.size(), 10u) << pattern;
      for (const std::size_t limit : {std::size_t{0}, std::size_t{10}}) {
        auto got = searcher.Match(each.strategy, pattern, limit);
        ASSERT_TRUE(got.Ok()) << got.Error().Describe();
        const std::size_t keep = limit == 0 ? expected.size() : std::min(limit, expected.size());
        EXPECT_EQ(
            Names(got.Value()),
            std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(keep)))
            << StrategyName(each.strategy) << " '" << pattern << "' limit " << limit;
        // The model gives headwords only, so the number of entries in each hit is held against the
        // dictionary's own Find. That must also hold under a limit, which counts headwords and may
        // not cut a hit's copies short.
        for (const HeadwordHit& hit : got.Value()) {
          auto found = made.Get().Find(hit.headword);
          ASSERT_TRUE(found.Ok());
          EXPECT_EQ(hit.entries.size(), found.Value().size()) << hit.headword;
          withCopies += hit.entries.size() > 1 ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(withCopies, 0u) << "some hits have copies";
}

// Threads that scan one new Searcher at once all get the model's answer: the first to need a
// table makes it while the others wait for it.
TEST_P(StrategyModelTest, ThreadsScanningOneSearcherAtOnceAgree) {
  Random random(17 + GetParam());
  const MadeDictionary made(GeneratedPairs(random, true), GetParam());
  // Nothing is searched with it before the threads start, so they all meet a Searcher that has
  // made no table yet.
  const Searcher searcher(made.Get());
  const ModelDictionary model = ReadModel(made.Get());
  const std::vector<std::pair<Strategy, std::string>> scans = {
      {Strategy::Substring, "ra"}, {Strategy::Re, "^d.*o$"}, {Strategy::Suffix, "a"}};
  // One slot for each thread, sized beforehand. Each thread writes only its own slot and the outer
  // vector never grows meanwhile, so no lock is needed.
  std::vector<std::vector<std::string>> got(6);
  {
    // A jthread joins when destroyed, so the end of this inner block waits for all six, and the
    // results are read only after that.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) {
      // t is captured by value because the loop goes on changing it; by reference a thread could
      // read a later number and write to another's slot.
      threads.emplace_back([&, t] {
        // Six threads share three scans, so each scan runs twice at once: threads 0 and 3 both
        // look for "ra".
        const auto& [strategy, pattern] = scans[t % scans.size()];
        auto hits = searcher.Match(strategy, pattern, 0);
        // A failed search leaves the slot empty, and the comparison with the model after the join
        // reports it.
        if (hits.Ok())
          got[t] = Names(hits.Value());
      });
    }
  }
  for (std::size_t t = 0; t < got.size(); ++t) {
    const auto& [strategy, pattern] = scans[t % scans.size()];
    EXPECT_EQ(got[t], ModelMatch(model, strategy, pattern)) << StrategyName(strategy) << " " << t;
  }
}

// Each TEST_P of this suite runs once for either order of headwords.
INSTANTIATE_TEST_SUITE_P(BothOrders, StrategyModelTest, ::testing::Values(0u, IGNORE_CASE));

// The table every front end lists strategies from: each row found by its name and its strategy,
// in the order and with the names DICT clients know.
TEST(StrategyTableTest, EachRowIsFoundByNameAndStrategy) {
  std::vector<std::string> names;
  for (const StrategyInfo& row : Strategies()) {
    names.emplace_back(row.name);
    EXPECT_EQ(StrategyNamed(row.name), row.strategy) << row.name;
    // The addresses are compared, so StrategyOf must return the row of the table itself and not a
    // copy.
    EXPECT_EQ(&StrategyOf(row.strategy), &row) << row.name;
    EXPECT_EQ(StrategyName(row.strategy), row.name);
    EXPECT_FALSE(row.description.empty()) << row.name;
    EXPECT_NE(row.method, nullptr) << row.name;
  }
  // The order is part of the check: a strategy that is added, renamed or moved needs this list and
  // the joined string below changed with it.
  EXPECT_EQ(names,
            (std::vector<std::string>{"exact", "prefix", "nprefix", "substring", "suffix", "word",
                                      "first", "last", "lev", "dlev", "soundex", "re", "regexp"}));
  EXPECT_EQ(StrategyNames(),
            "exact, prefix, nprefix, substring, suffix, word, first, last, lev, dlev, soundex, re, "
            "regexp");
  // A name must match whole and in its own case: a capital, a trailing space or an empty string
  // makes it unknown, and unknown is an empty optional, not some default.
  for (const char* unknown : {"", "Exact", "fIrst", "regex", "lev ", "."})
    EXPECT_EQ(StrategyNamed(unknown), std::nullopt) << unknown;
}

// A source headword ending in a space with none without it is a headword of its own (its repeat
// its copy), as docs/format.md reads copies: every strategy finds it, with both entries.
TEST(StrategyTest, ASpacedHeadwordWithoutItsUnspacedFormIsFound) {
  for (const std::uint32_t flags : {0u, IGNORE_CASE}) {
    const MadeDictionary made(
        {{"zebra ", "a striped horse"}, {"zeal", "ardour"}, {"zebra ", "again"}}, flags);
    const Searcher searcher(made.Get());
    // Some patterns carry the trailing space ("bra ", "^zeb.* $") and others leave it out. For Lev
    // the missing space is one edit. For Soundex "zebra" codes as Z160 and "zeal" as Z400, so the
    // neighbour stays out.
    const std::vector<std::pair<Strategy, std::string>> cases = {
        {Strategy::Exact, "zebra "},  {Strategy::Prefix, "zeb"},  {Strategy::Substring, "ebr"},
        {Strategy::Suffix, "bra "},   {Strategy::Word, "zebra"},  {Strategy::Lev, "zebra"},
        {Strategy::Soundex, "zebra"}, {Strategy::Re, "^zeb.* $"}, {Strategy::Regexp, "^zeb"},
    };
    for (const auto& [strategy, pattern] : cases) {
      auto found = searcher.Match(strategy, pattern, 0);
      ASSERT_TRUE(found.Ok()) << found.Error().Describe();
      // Asserted because the next line reads the first hit. The comparison also demands that the
      // repeated headword shows up once, not once for each copy.
      ASSERT_EQ(Names(found.Value()), std::vector<std::string>{"zebra "})
          << StrategyName(strategy) << " '" << pattern << "' flags " << flags;
      EXPECT_EQ(found.Value()[0].entries.size(), 2u) << StrategyName(strategy);
    }
    auto suggested = searcher.Suggest("zebra");
    ASSERT_TRUE(suggested.Ok());
    ASSERT_EQ(suggested.Value().size(), 1u);
    EXPECT_EQ(suggested.Value()[0].headword, "zebra ");
    std::vector<std::pair<std::string, std::uint32_t>> copies;
    auto searched = searcher.SearchDefinitions("a", {}, [&](const DefinitionHit& hit) {
      copies.emplace_back(hit.headword, hit.copy);
      return true;
    });
    ASSERT_TRUE(searched.Ok());
    // The hits come in dictionary order, "zeal" first although it was given second, and the copies
    // of "zebra " are numbered from 0.
    EXPECT_EQ(copies, (std::vector<std::pair<std::string, std::uint32_t>>{
                          {"zeal", 0}, {"zebra ", 0}, {"zebra ", 1}}));
  }
}

TEST(StrategyTest, SoundexCodesAsTabled) {
  // "Ashcraft": s and c share the code 2 and only an h lies between them, so they count once, then
  // r is 6 and f is 1: A261. "Tymczak": c and z merge, but the vowel before k lets 2 be coded
  // again: T522. "Pfister": f has the same code as the first letter and is dropped: P236. Short
  // codes are filled with zeros, as in L000, and a word without letters has an empty code.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"Robert", "R163"},   {"Rupert", "R163"},  {"Rubin", "R150"},   {"Ashcraft", "A261"},
      {"Ashcroft", "A261"}, {"Tymczak", "T522"}, {"Pfister", "P236"}, {"Honeyman", "H555"},
      {"Lee", "L000"},      {"Müller", "M460"},  {"42", ""}};
  for (const auto& [word, code] : table)
    EXPECT_EQ(Soundex(word), code) << word;

  const MadeDictionary made(
      {{"Robert", "a"}, {"Rupert", "b"}, {"Rubin", "c"}, {"robot", "d"}, {"Ruprecht", "e"}}, 0);
  const Searcher searcher(made.Get());
  auto found = searcher.Match(Strategy::Soundex, "rupurt", 0);
  ASSERT_TRUE(found.Ok());
  // "rupurt" codes as R163, like the two found. "Rubin" is R150, "robot" R130 and "Ruprecht" R162,
  // a near miss in the last digit.
  EXPECT_EQ(Names(found.Value()), (std::vector<std::string>{"Robert", "Rupert"}));
}

// A pattern that makes a backtracking engine take exponential time answers at once; one too
// large to run in bounded memory is refused with its place.
TEST(StrategyTest, RegularExpressionsFromStrangersAreSafe) {
  // Long enough that an engine trying each way of splitting the run of a's would never finish.
  const std::string as(3000, 'a');
  const MadeDictionary made({{as, "many a"}, {as + "b", "and b"}, {"c", "d"}}, 0);
  const Searcher searcher(made.Get());
  // Only the first pattern matches, and only the headword made of a's alone. The second needs an a
  // before its c, which "c" lacks; the third needs an x; the fourth allows 40 to 80 a's, far below
  // 3000.
  for (const char* pattern : {"^(a+)+$", "^(a|aa)+c$", "(a*)*(a*)*(a*)*x", "^(a?){40}a{40}$"}) {
    auto found = searcher.Match(Strategy::Re, pattern, 0);
    ASSERT_TRUE(found.Ok()) << pattern << ": " << found.Error().Describe();
    const bool wholeA = std::string(pattern) == "^(a+)+$";
    EXPECT_EQ(found.Value().size(), wholeA ? 1u : 0u) << pattern;
  }
  // The first would unfold to 1000 × 1000 × 1000 = 10^9 letters. Next come an unclosed group in
  // either syntax and a back-reference, which is refused as well.
  for (const auto& [strategy, pattern] :
       {std::pair{Strategy::Re, "((a{1000}){1000}){1000}"}, std::pair{Strategy::Re, "ab(c"},
        std::pair{Strategy::Regexp, "a\\(b"}, std::pair{Strategy::Re, "(a)\\1"}}) {
    auto refused = searcher.Match(strategy, pattern, 0);
    ASSERT_FALSE(refused.Ok()) << pattern;
    EXPECT_EQ(refused.Error().kind, ErrorKind::InvalidText) << pattern;
    // Strictly below the length, so the place is a character of the pattern and never its end,
    // even for a group that is left open.
    EXPECT_LT(refused.Error().position, std::string_view(pattern).size()) << pattern;
  }
}

TEST(StrategyTest, BasicSyntaxBecomesExtended) {
  // Groups and counts lose their backslashes and bare +, ?, ( and | gain one, since the two
  // syntaxes give them opposite meanings. A star with nothing before it to repeat, at the start or
  // after ^ or \\(, is literal and gets escaped. Bracket expressions are copied unchanged, which
  // means finding their true end: a ] right after the opening [ is a member, and the one inside
  // [:alpha:] does not close the outer bracket.
  const std::vector<std::pair<const char*, const char*>> table = {
      {"\\(ab\\)*c", "(ab)*c"}, {"a\\{2,3\\}", "a{2,3}"},
      {"a+b?", "a\\+b\\?"},     {"(x)|y", "\\(x\\)\\|y"},
      {"*a", "\\*a"},           {"^*a", "^\\*a"},
      {"\\(*a\\)", "(\\*a)"},   {"[(+]", "[(+]"},
      {"[]a]", "[]a]"},         {"[[:alpha:]]+", "[[:alpha:]]\\+"},
      {"a\\.b", "a\\.b"}};
  for (const auto& [basic, extended] : table)
    EXPECT_EQ(BasicToExtended(basic), extended) << basic;
}

}  // namespace
}  // namespace quillory::search::testing

namespace quillory::search::testing {
namespace {

// The copies of a headword are counted with it by every strategy, though a headword going on
// with a tab stands between them.
TEST(StrategyTest, CopiesAreCountedWithTheirHeadword) {
  // The definitions 1, 3 and 4 belong to "bank", with the entry "bank\trobbery" given between
  // them; "banks" is there as a neighbour that must not be counted in.
  const MadeDictionary made(
      {{"bank", "1"}, {"bank\trobbery", "2"}, {"bank", "3"}, {"bank", "4"}, {"banks", "5"}}, 0);
  const Searcher searcher(made.Get());
  for (const Strategy strategy : {Strategy::Exact, Strategy::Prefix, Strategy::Substring,
                                  Strategy::Suffix, Strategy::Word, Strategy::Re}) {
    // The regular expression is anchored at both ends so that it asks for "bank" alone; the other
    // strategies take the bare word.
    auto found = searcher.Match(strategy, strategy == Strategy::Re ? "^bank$" : "bank", 0);
    ASSERT_TRUE(found.Ok());
    ASSERT_FALSE(found.Value().empty()) << StrategyName(strategy);
    // Only the first hit is examined, because strategies such as Prefix and Substring rightly find
    // the longer headwords as well.
    EXPECT_EQ(found.Value()[0].headword, "bank") << StrategyName(strategy);
    EXPECT_EQ(found.Value()[0].entries.size(), 3u) << StrategyName(strategy);
  }
}

}  // namespace
}  // namespace quillory::search::testing
