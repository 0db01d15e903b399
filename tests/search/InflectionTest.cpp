// The inflection step: base forms from hunspell and WordNet's irregular forms, tried after the
// folds and before suggestions; languages chosen, defaulted and refused.
#include <gtest/gtest.h>
#include <quillory/search.h>
#include <stdlib.h>

#include <fstream>

#include "search/Inflections.h"
#include "search/support/ScratchLanguage.h"
#include "search/support/SearchFixture.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::search::testing {
namespace {

bool HaveEnglish() {
  return FindLanguage("en_US").has_value() && std::ifstream("/usr/share/wordnet/noun.exc").good();
}

struct Inflected {
  const char* word;
  std::vector<std::string> hits;  // empty: a miss
};

TEST(InflectionTest, RegularAndIrregularFormsFindTheirBases) {
  QUILLORY_REQUIRE(HaveEnglish(), "hunspell-en-us or wordnet-base is not installed");
  const MadeDictionary made({{"mouse", "a rodent"},
                             {"study", "to learn"},
                             {"house", "a home"},
                             {"print", "to press"},
                             {"go", "to move"},
                             {"Goose", "a bird"},
                             {"child", "a young one"},
                             {"run", "to move fast"},
                             {"runs", "a headword of its own"},
                             {"wolf", "an animal"},
                             // hunspell lists activities as a word of its own and lacks
                             // abdominals: its suffix rules, undone, find their bases.
                             {"activity", "doing"},
                             {"abdominal", "a muscle"},
                             // A compound inflects as its last part (men, in WordNet's list).
                             {"alderman", "a councillor"},
                             // English endings neither hunspell nor WordNet's lists know.
                             {"colloquy", "a talk"},
                             {"phoney", "false"},
                             {"zinc", "a metal"},
                             {"hie", "to hasten"},
                             {"bog", "a marsh"},
                             {"path", "a way"},
                             {"agree", "to consent"},
                             {"sensorium", "the senses"},
                             {"meninx", "a membrane"},
                             {"canis", "a dog"},
                             {"seraph", "an angel"}},
                            0);
  Searcher searcher(made.Get());
  ASSERT_TRUE(searcher.SetLanguages({"en_US"}).Ok());
  const std::vector<Inflected> table = {
      {"mice", {"mouse"}},
      {"studies", {"study"}},
      {"houses", {"house"}},
      {"printed", {"print"}},
      {"went", {"go"}},
      {"geese", {"Goose"}},
      {"children", {"child"}},
      {"Mice", {"mouse"}},
      {"STUDIES", {"study"}},
      {"wolves", {"wolf"}},
      {"running", {"run"}},
      {" mice ", {"mouse"}},
      {"activities", {"activity"}},
      {"abdominals", {"abdominal"}},
      {"aldermen", {"alderman"}},
      {"colloquies", {"colloquy"}},
      {"phonier", {"phoney"}},
      {"zincked", {"zinc"}},
      {"hying", {"hie"}},
      {"bogged", {"bog"}},
      {"paths", {"path"}},
      {"agreeing", {"agree"}},
      {"sensoria", {"sensorium"}},
      {"meninges", {"meninx"}},
      {"canes", {"canis"}},
      {"seraphim", {"seraph"}},
  };
  for (const Inflected& row : table) {
    auto answer = searcher.Lookup(row.word);
    ASSERT_TRUE(answer.Ok()) << row.word;
    std::vector<std::string> hits;
    for (const HeadwordHit& hit : answer.Value().hits) {
      hits.push_back(hit.headword);
      EXPECT_EQ(hit.kind, MatchKind::Inflected) << row.word;
    }
    EXPECT_EQ(answer.Value().kind, MatchKind::Inflected) << row.word;
    EXPECT_EQ(hits, row.hits) << row.word;
    EXPECT_TRUE(answer.Value().suggestions.empty()) << row.word;
  }
  // A form that is a headword answers itself; a fold comes before a base form.
  auto runs = searcher.Lookup("RUNS");
  ASSERT_TRUE(runs.Ok());
  EXPECT_EQ(runs.Value().kind, MatchKind::CaseFolded);
  // Without the step, or without languages, a form is a miss with suggestions.
  LookupOptions without;
  without.inflections = false;
  auto mice = searcher.Lookup("mice", without);
  ASSERT_TRUE(mice.Ok());
  EXPECT_EQ(mice.Value().kind, MatchKind::Suggested);
  ASSERT_TRUE(searcher.SetLanguages({}).Ok());
  auto none = searcher.Lookup("studies");
  ASSERT_TRUE(none.Ok());
  EXPECT_EQ(none.Value().kind, MatchKind::Suggested);
  EXPECT_TRUE(searcher.Languages().empty());
}

TEST(InflectionTest, AMissStaysAMissWithItsSuggestions) {
  QUILLORY_REQUIRE(HaveEnglish(), "hunspell-en-us or wordnet-base is not installed");
  const MadeDictionary made({{"receive", "to get"}, {"mouse", "a rodent"}, {"h", "a letter"}}, 0);
  Searcher searcher(made.Get());
  ASSERT_TRUE(searcher.SetLanguages({"en_US"}).Ok());
  // A base form the dictionary lacks is no answer: geese's goose is not there. Nor is a base
  // too short for its rule: him is no plural of h (cherubim's -im wants three letters).
  for (const char* word : {"recieve", "geese", "xyzzy", "him"}) {
    auto answer = searcher.Lookup(word);
    ASSERT_TRUE(answer.Ok());
    EXPECT_EQ(answer.Value().kind, MatchKind::Suggested) << word;
    EXPECT_TRUE(answer.Value().hits.empty()) << word;
  }
  auto geese = searcher.Lookup("geese");
  EXPECT_EQ(geese.Value().baseForms, std::vector<std::string>{"goose"});
  // A word far longer than any inflected one is not given to hunspell nor split (a word of
  // megabytes took a minute: every split of it copied its tail).
  auto huge = searcher.Lookup(std::string(300, 'a') + "s");
  ASSERT_TRUE(huge.Ok());
  EXPECT_TRUE(huge.Value().baseForms.empty());
  auto longest = searcher.Lookup(std::string(200, 'a') + "men");
  ASSERT_TRUE(longest.Ok());
  EXPECT_NE(std::find(longest.Value().baseForms.begin(), longest.Value().baseForms.end(),
                      std::string(200, 'a') + "man"),
            longest.Value().baseForms.end());
}

// Any installed language serves, found through DICPATH; one not installed is refused by name
// and leaves the languages as they were.
TEST(InflectionTest, LanguagesAreChosenByTheirHunspellNames) {
  const ScratchLanguage language("qx_QX", "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n", "1\ngato/S\n");
  const MadeDictionary made({{"gato", "cat"}, {"tabla", "a drum"}}, 0);
  Searcher searcher(made.Get());
  ASSERT_TRUE(searcher.SetLanguages({"qx_QX"}).Ok());
  auto answer = searcher.Lookup("gatos");
  ASSERT_TRUE(answer.Ok());
  EXPECT_EQ(answer.Value().kind, MatchKind::Inflected);
  ASSERT_EQ(answer.Value().hits.size(), 1u);
  EXPECT_EQ(answer.Value().hits[0].headword, "gato");
  // English's own endings (larvae, larva) are English's alone.
  auto english = searcher.Lookup("tablae");
  ASSERT_TRUE(english.Ok());
  EXPECT_EQ(english.Value().kind, MatchKind::Suggested);

  const Status refused = searcher.SetLanguages({"qx_QX", "zz_NOPE"});
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Error().kind, ErrorKind::InvalidText);
  EXPECT_NE(refused.Error().message.find("'zz_NOPE'"), std::string::npos);
  EXPECT_NE(refused.Error().message.find("qx_QX"), std::string::npos);  // among the installed
  EXPECT_EQ(searcher.Languages(), std::vector<std::string>{"qx_QX"});

  // The locale's language where installed, else en_US where installed, else none.
  setenv("LC_ALL", "qx_QX.UTF-8", 1);
  EXPECT_EQ(DefaultLanguages(), std::vector<std::string>{"qx_QX"});
  setenv("LC_ALL", "zz_ZZ.UTF-8", 1);
  EXPECT_EQ(DefaultLanguages(),
            FindLanguage("en_US") ? std::vector<std::string>{"en_US"} : std::vector<std::string>{});
  setenv("DICPATH", language.Empty().c_str(), 1);
  const std::vector<std::string> installed = InstalledLanguages();
  EXPECT_EQ(std::find(installed.begin(), installed.end(), "qx_QX"), installed.end());
  unsetenv("LC_ALL");
}

TEST(InflectionTest, SuffixRulesReadAsHunspellWritesThem) {
  const std::vector<SuffixRule> rules = ReadSuffixRules(
      "SET UTF-8\nSFX D Y 2\nSFX D   y     ied        [^aeiou]y\nSFX D 0 ed/XY [^ey]  st:x\n"
      "PFX A Y 1\nPFX A 0 re .\n");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].strip, "y");
  EXPECT_EQ(rules[0].add, "ied");
  EXPECT_EQ(rules[0].condition, "[^aeiou]y");
  EXPECT_EQ(rules[1].strip, "");
  EXPECT_EQ(rules[1].add, "ed");  // its continuation flags left out
}

TEST(InflectionTest, ExceptionListsReadAsWordNetWritesThem) {
  std::vector<std::pair<std::string, std::string>> forms;
  ReadExceptionList("mice mouse\naxes ax axis\nbest_friends best_friend\n\nodd\n", forms);
  EXPECT_EQ(
      forms,
      (std::vector<std::pair<std::string, std::string>>{
          {"mice", "mouse"}, {"axes", "ax"}, {"axes", "axis"}, {"best friends", "best friend"}}));
  EXPECT_EQ(LocaleLanguage("de_AT.UTF-8@euro"), "de_AT");
  EXPECT_EQ(LocaleLanguage("C.UTF-8"), "");
  EXPECT_EQ(LocaleLanguage("POSIX"), "");
}

}  // namespace
}  // namespace quillory::search::testing
