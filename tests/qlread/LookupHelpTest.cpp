// What a lookup that misses tries next: the other cases of the word, then the nearest
// headwords, on small tables of words; and how qlread shows both.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "format/DictionaryFormat.h"
#include "format/HeadwordOrder.h"
#include "qlread/CaseVariants.h"
#include "qlread/EditDistance.h"
#include "qlread/Suggestions.h"
#include "qlread/support/QlreadRun.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"

namespace quillory::reader {
namespace {

using testing::Bytes;
using testing::Qlread;
using testing::RunResult;
using Strings = std::vector<std::string>;

struct VariantCase {
  const char* word;
  Strings variants;
};

TEST(CaseVariants, TriesLowerCapitalUpperThenTheFirstLettersOtherCase) {
  const VariantCase cases[] = {
      {"bank", {"Bank", "BANK"}},
      {"Haus", {"haus", "HAUS"}},
      {"hELLO", {"hello", "Hello", "HELLO"}},
      {"BANK", {"bank", "Bank"}},
      {"\xC3\x9C"
       "ber",
       {"\xC3\x9C"
        "BER",
        "\xC3\xBC"
        "ber"}},  // Über
      {"\xC3\xBC"
       "ber",
       {"\xC3\xBC"
        "BER",
        "\xC3\x9C"
        "ber"}},  // über
      {"\xC3\x9C"
       "BER",
       {"\xC3\x9C"
        "ber",
        "\xC3\xBC"
        "BER",
        "\xC3\xBC"
        "ber"}},
      {"\xC5\x82\xC3\xB3"
       "d",
       {"\xC5\x82\xC3\xB3"
        "D",
        "\xC5\x81\xC3\xB3"
        "d"}},                     // łód: Ł
      {"\xC3\xBF", {"\xC5\xB8"}},  // ÿ: Ÿ
      {"\xC4\xB0", {}},            // İ: left alone
      {"\xC3\x97"
       "x",
       {"\xC3\x97"
        "X"}},           // ×: no case
      {"\xC3\x9F", {}},  // ß: no capital
      {"12", {}},
      {"", {}},
  };
  for (const VariantCase& c : cases) {
    EXPECT_EQ(CaseVariants(c.word), c.variants) << c.word;
  }
}

TEST(EditDistance, CountsLeftOutExtraReplacedAndSwappedBytes) {
  const std::tuple<const char*, const char*, std::size_t> cases[] = {
      {"bank", "bank", 0},      {"bnak", "bank", 1},    {"Zebar", "Zebra", 1}, {"bnk", "bank", 1},
      {"bankk", "bank", 1},     {"bonk", "bank", 1},    {"ca", "abc", 3},      {"", "ab", 2},
      {"kitten", "sitting", 3}, {"abcdef", "badcfe", 3}};
  for (const auto& [a, b, distance] : cases) {
    EXPECT_EQ(EditDistance(a, b, 9, false), distance) << a << " / " << b;
    EXPECT_EQ(EditDistance(b, a, 9, false), distance) << b << " / " << a;
    EXPECT_EQ(DistanceFrom(a, false).To(b, 9), distance) << "from " << a << " to " << b;
    EXPECT_EQ(DistanceFrom(b, false).To(a, 9), distance) << "from " << b << " to " << a;
    EXPECT_EQ(EditDistance(a, b, distance > 0 ? distance - 1 : 0, false),
              distance > 0 ? distance : 0)
        << "past the limit: " << a;
  }
  EXPECT_EQ(EditDistance("BANK", "bank", 2, true), 0u);
  EXPECT_EQ(EditDistance("BANK", "bank", 2, false), 3u);
  EXPECT_EQ(DistanceFrom("BANK", true).To("bank", 2), 0u);
  EXPECT_EQ(DistanceFrom("bank", false).To("BANK", 2), 3u);
}

// The whole table of the distance, every cell worked out: the plain model of EditDistance.
std::size_t FullTableDistance(const std::string& a, const std::string& b, bool foldCase) {
  auto same = [foldCase](char x, char y) {
    return foldCase
               ? FoldByte(static_cast<unsigned char>(x)) == FoldByte(static_cast<unsigned char>(y))
               : x == y;
  };
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (i == 0 || j == 0) {
        d[i][j] = i + j;
        continue;
      }
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Random words over few letters (so edits of every kind turn up), including words longer than
// the 64 bytes kept on the stack, against the full table at every limit.
TEST(EditDistance, AgreesWithTheFullTableAtEveryLimit) {
  std::mt19937 random(23);
  auto word = [&](std::size_t longest) {
    std::string text(random() % (longest + 1), 'a');
    for (char& c : text)
      c = "abAB"[random() % 4];
    return text;
  };
  for (int round = 0; round < 4000; ++round) {
    const std::size_t longest = round % 10 == 0 ? 70 : 9;
    const std::string a = word(longest);
    // Often a near copy of a: a few random edits.
    std::string b = round % 2 == 0 ? word(longest) : a;
    for (int edits = static_cast<int>(random() % 3); edits > 0 && !b.empty(); --edits)
      b[random() % b.size()] = "abAB"[random() % 4];
    for (const bool foldCase : {false, true}) {
      const std::size_t full = FullTableDistance(a, b, foldCase);
      for (std::size_t limit = 0; limit <= 4; ++limit) {
        EXPECT_EQ(EditDistance(a, b, limit, foldCase), std::min(full, limit + 1))
            << a << " / " << b << ", limit " << limit << ", fold " << foldCase;
        if (a.size() <= DistanceFrom::LONGEST_WORD) {
          EXPECT_EQ(DistanceFrom(a, foldCase).To(b, limit), std::min(full, limit + 1))
              << "from " << a << " to " << b << ", limit " << limit << ", fold " << foldCase;
        }
      }
    }
  }
}

Bytes FileOf(const Strings& headwords, std::uint32_t flags) {
  std::vector<Entry> entries;
  for (const std::string& headword : headwords)
    entries.push_back({headword, "of " + headword});
  testing::DictionaryPlan plan;
  plan.title = "Words";
  plan.flags = flags;
  plan.entries = testing::CompilerOrder(entries, (flags & FLAG_IGNORE_CASE) != 0);
  return testing::BuildDictionary(plan);
}

// Random lower-case words, so that the targets' neighbourhoods are crowded.
Strings Crowd(std::size_t count) {
  std::mt19937 random(17);
  Strings words;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word(4 + random() % 6, 'a');
    for (char& c : word)
      c = static_cast<char>('a' + random() % 26);
    words.push_back(word);
  }
  return words;
}

const Strings TARGETS = {"bank", "Zebra", "receive", "definitely", "separate", "beach"};

Strings Suggested(const Dictionary& dictionary, const std::string& word) {
  auto nearest = NearestHeadwords(dictionary, word, 5);
  EXPECT_TRUE(nearest.Ok());
  Strings headwords;
  for (const Suggestion& suggestion : nearest.Value())
    headwords.push_back(suggestion.headword);
  return headwords;
}

bool Holds(const Strings& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

struct Misspelling {
  const char* typed;
  const char* meant;
};

// One edit of each kind, some early and some late in the word.
const Misspelling MISSPELLINGS[] = {
    {"bnak", "bank"},          {"Zebar", "Zebra"},
    {"recieve", "receive"},    {"definately", "definitely"},
    {"seperate", "separate"},  {"bankk", "bank"},
    {"xbank", "bank"},         {"bech", "beach"},
    {"beahc", "beach"},        {"recive", "receive"},
    {"separatte", "separate"},
};

TEST(Suggestions, FindOneEditOfEveryKindInASmallDictionary) {
  const Bytes file = FileOf(TARGETS, 0);
  auto dictionary = Dictionary::FromBytes(file);
  ASSERT_TRUE(dictionary.Ok());
  for (const Misspelling& m : MISSPELLINGS) {
    const Strings got = Suggested(dictionary.Value(), m.typed);
    ASSERT_FALSE(got.empty()) << m.typed;
    EXPECT_EQ(got.front(), m.meant) << m.typed;
  }
  EXPECT_TRUE(Suggested(dictionary.Value(), "zzzzzz").empty());
  EXPECT_TRUE(Suggested(dictionary.Value(), "bank").empty()) << "the word itself is no suggestion";
}

// Over more headwords than one scan reads, the search narrows on the word's start: swapped and
// extra letters are still found anywhere, and every kind of edit after the narrowed start.
TEST(Suggestions, FindTheEditsInACrowdedDictionaryWithoutReadingIt) {
  Strings headwords = Crowd(20000);
  headwords.insert(headwords.end(), TARGETS.begin(), TARGETS.end());
  const Bytes file = FileOf(headwords, 0);
  auto dictionary = Dictionary::FromBytes(file);
  ASSERT_TRUE(dictionary.Ok());
  for (const Misspelling& m : MISSPELLINGS) {
    EXPECT_TRUE(Holds(Suggested(dictionary.Value(), m.typed), m.meant)) << m.typed;
  }
  // At most five, the nearest first.
  const Strings many = Suggested(dictionary.Value(), "ban");
  EXPECT_LE(many.size(), 5u);
}

TEST(Suggestions, IgnoreCaseDictionariesCompareFolded) {
  const Bytes file = FileOf({"Bank", "Zebra"}, FLAG_IGNORE_CASE);
  auto dictionary = Dictionary::FromBytes(file);
  ASSERT_TRUE(dictionary.Ok());
  EXPECT_EQ(Suggested(dictionary.Value(), "bnak"), Strings{"Bank"});
  EXPECT_EQ(Suggested(dictionary.Value(), "ZEBAR"), Strings{"Zebra"});
}

struct FallbackCase {
  const char* word;
  int status;
  std::string out;
  std::string err;
};

TEST(QlreadLookupHelp, OtherCasesAreFoundUnderALineSayingSoThenSuggestions) {
  const testing::TempFile file(FileOf({"Bank", "haus",
                                       "\xC3\xBC"
                                       "ber",
                                       "Zebra",
                                       "\xC3\x89"
                                       "cole"},
                                      0));
  const FallbackCase cases[] = {
      {"Bank", 0, "Bank\n  of Bank\n", ""},
      {"bank", 0, "bank: not found; showing Bank\nBank\n  of Bank\n", ""},
      {"BANK", 0, "BANK: not found; showing Bank\nBank\n  of Bank\n", ""},
      {"Haus", 0, "Haus: not found; showing haus\nhaus\n  of haus\n", ""},
      {"\xC3\x9C"
       "ber",
       0,
       "\xC3\x9C"
       "ber: not found; showing \xC3\xBC"
       "ber\n\xC3\xBC"
       "ber\n  of \xC3\xBC"
       "ber\n",
       ""},
      {"\xC3\xA9"
       "cole",
       0,
       "\xC3\xA9"
       "cole: not found; showing \xC3\x89"
       "cole\n\xC3\x89"
       "cole\n  of \xC3\x89"
       "cole\n",
       ""},
      {"Bnak", 1, "", "qlread: Bnak: not found; did you mean Bank?\n"},
      {"Zebar", 1, "", "qlread: Zebar: not found; did you mean Zebra?\n"},
      {"xyzzy", 1, "", "qlread: xyzzy: not found\n"},
  };
  for (const FallbackCase& c : cases) {
    const RunResult run = Qlread({file.Path(), c.word});
    EXPECT_EQ(run.status, c.status) << c.word;
    EXPECT_EQ(run.out, c.out) << c.word;
    EXPECT_EQ(run.err, c.err) << c.word;
  }
}

}  // namespace
}  // namespace quillory::reader
