// The fallback chain and the suggestion rule, against the plain model on generated words, and
// the cases people type, as a table.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include "search/support/SearchFixture.h"
#include "search/support/SearchModel.h"
#include "support/SourceGenerator.h"
#include "support/Utf8Characters.h"

namespace quillory::search::testing {
namespace {

using quillory::testing::JoinCharacters;
using quillory::testing::Random;
using quillory::testing::Utf8Characters;

// Letters that make close neighbours: few of them, some with marks, capitals, and ß (which
// folds to two letters).
const std::vector<std::string> LETTERS = {"a", "b", "c", "d", "e", "A", "B",
                                          "é", "ä", "ß", "ü", "Ü", "x"};

// The length is counted in characters, not bytes: a word of seven may take fourteen bytes, since
// é, ä, ß, ü and Ü are two bytes each in UTF-8. longest must not be below shortest, because the
// subtraction is unsigned and would wrap to a huge range.
std::string RandomWord(Random& random, std::size_t shortest, std::size_t longest) {
  std::vector<std::string> characters;
  // The + 1 lets longest itself be drawn: for 1 and 7 this is 1 + Below(7), so 1 to 7.
  const std::size_t length = shortest + random.Below(longest - shortest + 1);
  for (std::size_t i = 0; i < length; ++i)
    characters.push_back(LETTERS[random.Below(LETTERS.size())]);
  return JoinCharacters(characters);
}

// One edit at a random place, the first character included.
std::string OneEdit(Random& random, const std::string& word) {
  // The word is split into characters so that an edit never cuts a UTF-8 sequence in two; an edit
  // of bytes could leave text that is not valid UTF-8.
  std::vector<std::string> characters = Utf8Characters(word);
  // Drawn even when the edit turns out to be an erasure or a swap, so a call takes the same three
  // draws (letter, place, kind) whichever edit it makes.
  const std::string letter = LETTERS[random.Below(LETTERS.size())];
  // The place may be one past the last character, which lets an insertion append. It also keeps
  // the range at one or more for an empty word, which a second edit can be given after the first
  // has erased a single letter.
  const std::size_t at = random.Below(characters.size() + 1);
  // The word can come back unchanged: when the place is past the end for an erasure or a
  // replacement, when a swap has no right neighbour, or when the letter drawn is the one already
  // there. Callers therefore get at most one edit, not exactly one, and take the expected answer
  // from the model instead of assuming a distance.
  switch (random.Below(4)) {
    case 0:
      characters.insert(characters.begin() + static_cast<long>(at), letter);
      break;
    case 1:
      // Erasing at end() is undefined, so the place past the last character is left alone.
      if (at < characters.size())
        characters.erase(characters.begin() + static_cast<long>(at));
      break;
    case 2:
      if (at < characters.size())
        characters[at] = letter;
      break;
    default:
      // Written as at + 1 < size, not at < size - 1, because the latter would wrap for an empty
      // word.
      if (at + 1 < characters.size())
        std::swap(characters[at], characters[at + 1]);
  }
  return JoinCharacters(characters);
}

// Upper-cases ASCII letters and the four lower-case letters of LETTERS that lie outside ASCII;
// anything else, such as Ü or the space in a phrase, passes through. ß becomes two letters, so the
// result can have more characters than the word: "aß" gives "ASS".
std::string Shouted(const std::string& word) {
  std::string out;
  for (const std::string& c : Utf8Characters(word)) {
    // The size test comes first so that only a one-byte character is taken for an ASCII letter;
    // the marked letters are compared as whole strings below.
    if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z')
      out.push_back(static_cast<char>(c[0] - 'a' + 'A'));
    else if (c == "é")
      out += "É";
    else if (c == "ä")
      out += "Ä";
    else if (c == "ü")
      out += "Ü";
    else if (c == "ß")
      out += "SS";
    else
      out += c;
  }
  return out;
}

// Replaces é, ä, ü and Ü by their bare letters and passes other characters through, ß included, so
// the number of characters stays the same.
std::string WithoutAccents(const std::string& word) {
  std::string out;
  for (const std::string& c : Utf8Characters(word)) {
    out += c == "é" ? "e" : c == "ä" ? "a" : c == "ü" ? "u" : c == "Ü" ? "U" : c;
  }
  return out;
}

// The parameter is the dictionary's flags, so the same test body runs over both orders of
// headwords.
class LookupModelTest : public ::testing::TestWithParam<std::uint32_t> {};

// Builds one dictionary of 600 generated entries, then puts 800 queries of eight kinds both to the
// searcher and to the model. The expected answer is never written down here: whatever the model
// says of a word under the same options is what the searcher must say.
TEST_P(LookupModelTest, EveryAnswerIsTheModels) {
  // A seed fixed by the parameter makes the words and queries the same on each run, so a failure
  // can be repeated.
  Random random(17 + GetParam());
  Pairs pairs;
  std::vector<std::string> headwords;
  for (int i = 0; i < 600; ++i) {
    std::string word = RandomWord(random, 1, 7);
    // At i = 0 there is no earlier headword to copy, hence the test for empty. At 200 and 400 the
    // phrase rule below applies too, so the copied word gets a second part and is no longer a
    // plain homograph.
    if (i % 40 == 0 && !headwords.empty())
      word = headwords[random.Below(headwords.size())];  // a homograph
    if (i % 50 == 0)
      word += " " + RandomWord(random, 1, 3);  // a phrase
    // Repeats are kept, so a headword with copies is drawn as a query more often than one without.
    headwords.push_back(word);
    pairs.push_back({word, "definition " + std::to_string(i)});
  }
  const MadeDictionary made(pairs, GetParam());
  const Searcher searcher(made.Get());
  // The model is read from the finished dictionary and not from the pairs, so it sees the
  // headwords as they are stored and in the dictionary's own order.
  const ModelDictionary model = ReadModel(made.Get());

  // The kind of word goes by q % 8, the limit by q % 7 and exactOnly by q % 3. These have no
  // common factor, so each combination comes round once in 168 queries, and at least four times in
  // 800.
  for (int q = 0; q < 800; ++q) {
    const std::string& known = headwords[random.Below(headwords.size())];
    std::string word;
    switch (q % 8) {
      case 0:
        word = known;
        break;
      case 1:
        word = Shouted(known);
        break;
      case 2:
        word = WithoutAccents(Shouted(known));
        break;
      case 3:
        // The blanks vary with q: 3 gives a space before and a tab after, 11 only two spaces
        // after, 19 a space before and two after, and 27 only a tab after.
        word = (q % 16 == 3 ? " " : "") + known + (q % 24 == 3 ? "\t" : "  ");
        break;
      case 4:
      case 5:
        word = OneEdit(random, known);
        break;
      case 6:
        // The second edit may undo the first or fall on the same place, so the word lies anywhere
        // from no edits to two from the headword.
        word = OneEdit(random, OneEdit(random, known));
        break;
      default:
        // Not made from a headword, and up to nine letters where a single generated headword has
        // at most seven, so that words with no near neighbour are asked for as well.
        word = RandomWord(random, 1, 9);
    }
    LookupOptions options;
    // Runs from 1 to 7 and is never zero. Small limits matter here, since they show whether the
    // searcher keeps the same suggestions as the model when there are more than fit.
    options.most = 1 + q % 7;
    options.exactOnly = q % 3 == 0;
    options.inflections = false;  // the model knows no language
    const ModelAnswer expected = ModelLookup(model, word, options.most, options.exactOnly);
    auto answer = searcher.Lookup(word, options);
    // No query may end in an error, not even the empty word that OneEdit makes by erasing a
    // one-letter headword.
    ASSERT_TRUE(answer.Ok()) << answer.Error().Describe();
    // Hits and suggestions go into one list of headwords, while kinds come from hits alone and
    // distances from suggestions alone. A headword answered as a suggestion where the model has a
    // hit therefore still fails, by the lengths of the other two lists.
    std::vector<std::string> got;
    std::vector<std::size_t> distances;
    std::vector<MatchKind> kinds;
    for (const HeadwordHit& hit : answer.Value().hits) {
      got.push_back(hit.headword);
      kinds.push_back(hit.kind);
    }
    for (const Suggestion& suggestion : answer.Value().suggestions) {
      got.push_back(suggestion.headword);
      distances.push_back(suggestion.distance);
    }
    // The names are compared, not the enum values, so that a failure prints something readable.
    EXPECT_EQ(MatchKindName(answer.Value().kind), MatchKindName(expected.kind))
        << "'" << word << "'";
    EXPECT_EQ(got, expected.headwords) << "'" << word << "'";
    EXPECT_EQ(distances, expected.distances) << "'" << word << "'";
    EXPECT_EQ(kinds, expected.kinds) << "'" << word << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, LookupModelTest, ::testing::Values(0u, IGNORE_CASE));

// A hit's entries are the headword and its copies; the other case form follows it.
TEST(LookupTest, AHitCarriesEveryCopy) {
  // "bank" is an entry of another headword, not a fourth copy: with no flags set the two spellings
  // stay apart and only the lookup's folding joins them.
  const MadeDictionary made({{"Bank", "1"}, {"Bank", "2"}, {"Bank", "3"}, {"bank", "4"}}, 0);
  const Searcher searcher(made.Get());
  for (const char* word : {"Bank", "Bank ", " Bank\t"}) {
    auto answer = searcher.Lookup(word);
    ASSERT_TRUE(answer.Ok());
    // Asserted, not expected, because the lines below index both hits. The first hit's kind is not
    // compared, as it differs between the bare word and those with blanks around it.
    ASSERT_EQ(answer.Value().hits.size(), 2u) << word;
    EXPECT_EQ(answer.Value().hits[0].headword, "Bank");
    EXPECT_EQ(answer.Value().hits[0].entries.size(), 3u) << word;
    EXPECT_EQ(answer.Value().hits[1].headword, "bank");
    EXPECT_EQ(answer.Value().hits[1].kind, MatchKind::CaseFolded);
  }
}

// One row of the table: word and exactOnly go in, and the rest is expected back. The kind of the
// answer as a whole stands apart from the kinds of its hits, which can differ, as when an exact
// hit brings case forms along.
struct CaseForms {
  const char* word;
  // Narrows the answer only where the word itself is a headword: "light" then gives one hit, but
  // "lIGHT", which is none, still gives its three case forms.
  bool exactOnly;
  MatchKind kind;
  // Compared in order, so the sequence of hits is part of what a row demands.
  std::vector<std::pair<std::string, MatchKind>> hits;
  std::size_t entries;  // over all hits
};

// The headword as typed, then every headword equal to it under case folding, each labelled;
// accent-stripped forms join only where no case form matched.
TEST(LookupTest, TheTypedCaseComesFirstThenEveryOtherCaseForm) {
  // "Light" is given twice, which is why the rows that join all three spellings expect four
  // entries: two for "Light" and one each for "light" and "LIGHT".
  const MadeDictionary made({{"Light", "1"},
                             {"light", "2"},
                             {"Light", "3"},
                             {"LIGHT", "4"},
                             {"lights", "5"},
                             {"Lïght", "6"},
                             {"résumé", "7"},
                             {"resume", "8"},
                             {"Straße", "9"},
                             {"STRASSE", "10"}},
                            0);
  const Searcher searcher(made.Get());
  constexpr MatchKind EXACT = MatchKind::Exact;
  constexpr MatchKind CASE = MatchKind::CaseFolded;
  // The case forms after the first hit follow byte order, capitals before small letters: "LIGHT"
  // before "Light", "STRASSE" before "Straße". "resumé" is equal to no headword under folding, so
  // it falls through to the accent step and gets both "resume" and "résumé".
  const std::vector<CaseForms> table = {
      {"light", false, EXACT, {{"light", EXACT}, {"LIGHT", CASE}, {"Light", CASE}}, 4},
      {"Light", false, EXACT, {{"Light", EXACT}, {"LIGHT", CASE}, {"light", CASE}}, 4},
      {"light", true, EXACT, {{"light", EXACT}}, 1},
      {" light ",
       false,
       MatchKind::Trimmed,
       {{"light", MatchKind::Trimmed}, {"LIGHT", CASE}, {"Light", CASE}},
       4},
      {"lIGHT", true, CASE, {{"LIGHT", CASE}, {"Light", CASE}, {"light", CASE}}, 4},
      {"LÏGHT", false, CASE, {{"Lïght", CASE}}, 1},
      {"resume", false, EXACT, {{"resume", EXACT}}, 1},
      {"RESUME", false, CASE, {{"resume", CASE}}, 1},
      {"resumé",
       false,
       MatchKind::AccentsLeft,
       {{"resume", MatchKind::AccentsLeft}, {"résumé", MatchKind::AccentsLeft}},
       2},
      {"strasse", false, CASE, {{"STRASSE", CASE}, {"Straße", CASE}}, 2},
      {"Straße", false, EXACT, {{"Straße", EXACT}, {"STRASSE", CASE}}, 2},
  };
  for (const CaseForms& row : table) {
    LookupOptions options;
    options.exactOnly = row.exactOnly;
    auto answer = searcher.Lookup(row.word, options);
    ASSERT_TRUE(answer.Ok()) << row.word;
    std::vector<std::pair<std::string, MatchKind>> hits;
    std::size_t entries = 0;
    for (const HeadwordHit& hit : answer.Value().hits) {
      hits.emplace_back(hit.headword, hit.kind);
      entries += hit.entries.size();
    }
    EXPECT_EQ(answer.Value().kind, row.kind) << row.word;
    EXPECT_EQ(hits, row.hits) << row.word;
    EXPECT_EQ(entries, row.entries) << row.word;
  }
  // The exact strategy answers the case forms too, in dictionary order.
  auto exact = searcher.Match(Strategy::Exact, "light", 0);
  ASSERT_TRUE(exact.Ok());
  std::vector<std::pair<std::string, MatchKind>> matched;
  for (const HeadwordHit& hit : exact.Value())
    matched.emplace_back(hit.headword, hit.kind);
  // Unlike Lookup, which moves the typed spelling to the front, Match leaves "light" at its place
  // in the dictionary, last of the three, though it alone is labelled exact.
  EXPECT_EQ(matched, (std::vector<std::pair<std::string, MatchKind>>{
                         {"LIGHT", CASE}, {"Light", CASE}, {"light", EXACT}}));
}

// Case forms the byte order keeps apart and characters whose folds differ in length or are
// canonical singletons: an answer joins every headword equal to the word under case folding,
// in dictionary order, as the model does, in either order of headwords, for each word as
// typed (each headword, and other spellings of each).
TEST(LookupTest, EveryCaseFormJoinsWhateverItsSpelling) {
  const std::vector<std::string> headwords = {
      // Capitals at the start, inside, and after a hyphen; copies of one headword.
      "Light", "light", "LIGHT", "lIGHT", "light-year", "Light-Year", "lighter", "lighT", "Bank",
      "Bank", "Bank", "bank", "McDonald", "mcdonald", "MCDONALD", "mcDonald", "Mcdonald", "abCd",
      "abcd", "aBcd", "abce", "abc", "ABC",
      // Folds of another length: ß, ẞ and ſ, İ and i + U+0307, the ligatures.
      "Straße", "STRASSE", "strasse", "ſtrasse", "STRAẞE", "strass", "İstanbul", "istanbul",
      "ISTANBUL", "i\u0307stanbul", "ıstanbul", "ﬁsh", "fish", "FISH", "ﬀ", "ff",
      // Final sigma, accents, the Kelvin and Ångström signs (canonical singletons).
      "ΣΟΦΟΣ", "σοφος", "σοφοσ", "σοφός", "Σοφος", "Résumé", "RÉSUMÉ", "résumé", "resume", "Resume",
      "\u212Aelvin", "kelvin", "KELVIN", "Å", "\u212B", "å"};
  Pairs pairs;
  for (std::size_t i = 0; i < headwords.size(); ++i)
    pairs.push_back({headwords[i], "d" + std::to_string(i)});
  // Some of these, such as "STRAS" and "ss", equal no headword under folding, so the steps after
  // the case forms are reached too.
  const std::vector<std::string> typed = {
      "lIgHt",  "LIGHT-YEAR", "STRASSE", "straße", "İSTANBUL", "i̇stanbul",  "ΣΟΦΟΣ", "σοφος",
      "RESUME", "KELVIN",     "FIsh",    "FF",     "mcDONALD", "ABCD",      "bank",  "BANK",
      "å",      "Ä",          "ss",      "STRAS",  " light ",  "\tMcDonald"};
  for (const std::uint32_t flags : {0u, IGNORE_CASE}) {
    const MadeDictionary made(pairs, flags);
    const Searcher searcher(made.Get());
    const ModelDictionary model = ReadModel(made.Get());
    // Each stored headword is asked for as the dictionary spells it, and then the other spellings.
    std::vector<std::string> words;
    for (const ModelHeadword& headword : model.headwords)
      words.push_back(headword.text);
    words.insert(words.end(), typed.begin(), typed.end());
    for (const std::string& word : words) {
      LookupOptions options;
      options.inflections = false;
      const ModelAnswer expected = ModelLookup(model, word, options.most);
      auto answer = searcher.Lookup(word, options);
      ASSERT_TRUE(answer.Ok()) << answer.Error().Describe();
      std::vector<std::string> got;
      std::vector<MatchKind> kinds;
      for (const HeadwordHit& hit : answer.Value().hits) {
        got.push_back(hit.headword);
        kinds.push_back(hit.kind);
      }
      // Without hits got is empty while the model's list may hold suggestions, so the two lists
      // can be compared only when there are hits.
      if (!answer.Value().hits.empty()) {  // suggestions are another test's
        EXPECT_EQ(got, expected.headwords) << "'" << word << "' flags " << flags;
        EXPECT_EQ(kinds, expected.kinds) << "'" << word << "' flags " << flags;
      }
      // Outside the condition on purpose: if the searcher lost all its hits for a word, the
      // comparisons above would be skipped, and only the kind would show it.
      EXPECT_EQ(answer.Value().kind, expected.kind) << "'" << word << "' flags " << flags;
      // The answers made from the index alone are LookupStored's, and only those.
      auto stored = searcher.LookupStored(word, options);
      // Success and having an answer are two things here: a word the index alone cannot answer is
      // a success that holds no value.
      ASSERT_TRUE(stored.Ok());
      const bool fromIndex =
          expected.kind == MatchKind::Exact || expected.kind == MatchKind::Trimmed;
      // Must stop the test on a mismatch, because the block below reads through the optional,
      // which is undefined when it is empty.
      ASSERT_EQ(stored.Value().has_value(), fromIndex) << "'" << word << "'";
      if (fromIndex) {
        std::vector<std::string> storedHits;
        for (const HeadwordHit& hit : stored.Value()->hits)
          storedHits.push_back(hit.headword);
        EXPECT_EQ(storedHits, got) << "'" << word << "'";
      }
      // The word goes in as typed, blanks included, and the limit 0 means no limit.
      auto exact = searcher.Match(Strategy::Exact, word, 0);
      ASSERT_TRUE(exact.Ok());
      std::vector<std::string> matched;
      for (const HeadwordHit& hit : exact.Value())
        matched.push_back(hit.headword);
      EXPECT_EQ(matched, ModelMatch(model, Strategy::Exact, word)) << "'" << word << "'";
    }
  }
}

// A row gives a word and what Lookup must make of it; the kind tells whether the answer lists hits
// or suggestions.
struct Typed {
  const char* word;
  MatchKind kind;
  std::vector<std::string> answer;  // hits, or suggestions
};

TEST(LookupTest, WhatPeopleTypeFindsWhatTheyMean) {
  const MadeDictionary made({{"Mädchen", "girl"},
                             {"schön", "beautiful"},
                             {"café", "coffee house"},
                             {"naïve", "innocent"},
                             {"Receive", "to get"},
                             {"receiver", "one who gets"},
                             {"Straße", "street"},
                             {"afoul", "in conflict"},
                             {"separate", "apart"},
                             {"accommodate", "to lodge"},
                             {"definitely", "surely"},
                             {"haus", "house"},
                             {"ΣΟΦΙΑ", "wisdom"}},
                            0);
  const Searcher searcher(made.Get());
  // "madchen" differs from its headword in both case and mark and is still found at the accent
  // step. The misspellings cover a swap ("recieve"), a missing letter ("aoul", "acommodate") and a
  // wrong letter ("seperate", "definately"). "xyzzy" shows that Suggested is also the kind of an
  // answer with nothing in it.
  const std::vector<Typed> table = {
      {"Mädchen", MatchKind::Exact, {"Mädchen"}},
      {"MÄDCHEN", MatchKind::CaseFolded, {"Mädchen"}},
      {"SCHÖN", MatchKind::CaseFolded, {"schön"}},
      {"Madchen", MatchKind::AccentsLeft, {"Mädchen"}},
      {"madchen", MatchKind::AccentsLeft, {"Mädchen"}},
      {"cafe", MatchKind::AccentsLeft, {"café"}},
      {"naive", MatchKind::AccentsLeft, {"naïve"}},
      {"Haus", MatchKind::CaseFolded, {"haus"}},
      {"STRASSE", MatchKind::CaseFolded, {"Straße"}},
      {"σοφια", MatchKind::CaseFolded, {"ΣΟΦΙΑ"}},
      {" café ", MatchKind::Trimmed, {"café"}},
      {"recieve", MatchKind::Suggested, {"Receive"}},
      {"aoul", MatchKind::Suggested, {"afoul"}},
      {"seperate", MatchKind::Suggested, {"separate"}},
      {"acommodate", MatchKind::Suggested, {"accommodate"}},
      {"definately", MatchKind::Suggested, {"definitely"}},
      {"xyzzy", MatchKind::Suggested, {}},
  };
  for (const Typed& typed : table) {
    auto answer = searcher.Lookup(typed.word);
    ASSERT_TRUE(answer.Ok()) << typed.word;
    std::vector<std::string> got;
    for (const HeadwordHit& hit : answer.Value().hits)
      got.push_back(hit.headword);
    for (const Suggestion& suggestion : answer.Value().suggestions)
      got.push_back(suggestion.headword);
    EXPECT_EQ(answer.Value().kind, typed.kind) << typed.word;
    EXPECT_EQ(got, typed.answer) << typed.word;
  }
}

// Every headword one edit away is found wherever the edit is, whatever the word's length.
TEST(SuggestTest, FindsEveryNeighbourOfLongWords) {
  Random random(99);
  Pairs pairs;
  std::vector<std::string> words;
  for (int i = 0; i < 60; ++i) {
    std::string word = RandomWord(random, 60, 90);  // past 64 bytes, as CJK words are
    words.push_back(word);
    pairs.push_back({word, "d"});
  }
  // Each is 26 characters of three bytes, 78 in all, and they differ only in the 23rd character,
  // which starts at byte 66 and so lies past the first 64.
  for (const std::string cjk : {"日本語の辞書を読む人々のための長い見出し語の一つです",
                                "日本語の辞書を読む人々のための長い見出し語の二つです"}) {
    words.push_back(cjk);
    pairs.push_back({cjk, "d"});
  }
  const MadeDictionary made(pairs, 0);
  const Searcher searcher(made.Get());
  const ModelDictionary model = ReadModel(made.Get());
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last two words are the CJK ones. Both are replaced by a third spelling with another
    // character at the same place, one edit from each, so both belong in the answer.
    const std::string word = i + 2 >= words.size()
                                 ? "日本語の辞書を読む人々のための長い見出し語の三つです"
                                 : OneEdit(random, words[i]);
    const ModelAnswer expected = ModelSuggest(model, word, 50);
    auto got = searcher.Suggest(word, 50);
    ASSERT_TRUE(got.Ok());
    std::vector<std::string> headwords;
    for (const Suggestion& suggestion : got.Value())
      headwords.push_back(suggestion.headword);
    // Order counts as well as content, but distances are not compared here.
    EXPECT_EQ(headwords, expected.headwords) << word;
  }
}

// Only as much of a headword is read as the distance allows: one far longer than the word
// does not stop the others from being found.
TEST(SuggestTest, AHugeHeadwordIsNotReadWhole) {
  // Shares its first five letters with "receive", so it cannot be ruled out by its opening and has
  // to be given up on while it is being read.
  const std::string huge = "recei" + std::string(3'000'000, 'v');
  const MadeDictionary made({{huge, "long"}, {"receive", "get"}, {"recess", "pause"}}, 0);
  const Searcher searcher(made.Get());
  auto got = searcher.Suggest("recieve");
  ASSERT_TRUE(got.Ok());
  ASSERT_EQ(got.Value().size(), 1u);
  EXPECT_EQ(got.Value()[0].headword, "receive");
  // "receive" is one insertion from "receiv". "recess" needs two replacements, i to s and v to s,
  // and must not be found.
  auto lev = searcher.Match(Strategy::Lev, "receiv", 0);
  ASSERT_TRUE(lev.Ok());
  ASSERT_EQ(lev.Value().size(), 1u);
  EXPECT_EQ(lev.Value()[0].headword, "receive");
}

TEST(GbkTest, QueriesAndAnswersAreUtf8) {
  // The headwords and definitions are stored as GBK bytes, while the queries and expected answers
  // below are plain UTF-8 literals, so a match needs conversion both ways.
  const MadeDictionary made({{ToGbkForTest("日本"), ToGbkForTest("にほん")},
                             {ToGbkForTest("日本語"), ToGbkForTest("言葉")},
                             {ToGbkForTest("末世"), "last days"},
                             {"Tokyo", ToGbkForTest("東京")}},
                            GBK);
  const Searcher searcher(made.Get());
  auto exact = searcher.Lookup("日本");
  ASSERT_TRUE(exact.Ok());
  ASSERT_EQ(exact.Value().kind, MatchKind::Exact);
  EXPECT_EQ(exact.Value().hits.at(0).headword, "日本");

  // A GBK character one byte away from another (C4A9 / C4A8) is a different word, not a case.
  auto near = searcher.Lookup("摹世");  // C4A1 CAC0
  ASSERT_TRUE(near.Ok());
  // Of the two characters one is replaced, which makes 末世 a near word; 日本 differs in both and is
  // not offered.
  EXPECT_EQ(near.Value().kind, MatchKind::Suggested);
  ASSERT_EQ(near.Value().suggestions.size(), 1u);
  EXPECT_EQ(near.Value().suggestions[0].headword, "末世");

  auto folded = searcher.Lookup("TOKYO");
  ASSERT_TRUE(folded.Ok());
  EXPECT_EQ(folded.Value().kind, MatchKind::CaseFolded);

  auto prefix = searcher.Match(Strategy::Prefix, "日", 0);
  ASSERT_TRUE(prefix.Ok());
  // A headword sorts before the longer ones that begin with it, so 日本 comes first and 日本語 second.
  ASSERT_EQ(prefix.Value().size(), 2u);
  EXPECT_EQ(prefix.Value()[1].headword, "日本語");

  auto invalid = searcher.Lookup("\xff\xfe");
  ASSERT_FALSE(invalid.Ok());
  EXPECT_EQ(invalid.Error().kind, ErrorKind::InvalidText);
  // The byte 0xFF occurs nowhere in valid UTF-8, so the error must point at the very first byte.
  EXPECT_EQ(invalid.Error().position, 0u);

  // A character GBK cannot hold is no headword, and no error.
  auto unheld = searcher.Lookup("🙂");
  ASSERT_TRUE(unheld.Ok());
  EXPECT_EQ(unheld.Value().kind, MatchKind::Suggested);
}

}  // namespace
}  // namespace quillory::search::testing
