// What a lookup that misses tries next: the other cases of the word, then the nearest
// headwords, on small tables of words; and how qlread shows both.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "format/DictionaryFormat.h"
#include "format/HeadwordOrder.h"
#include "qlread/CaseVariants.h"
#include "qlread/EditDistance.h"
#include "qlread/Suggestions.h"
#include "qlread/support/QlreadRun.h"
#include "reader/support/EveryAccess.h"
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
    EXPECT_EQ(CaseVariants(c.word, false), c.variants) << c.word;
  }
}

// In GBK a byte from 0x81 on starts a two-byte character, and its second byte may be one of
// 0x40..0x7E: those never change, nor does a byte that looks like a UTF-8 lead.
TEST(CaseVariants, InGbkFoldOnlySingleByteCharacters) {
  const VariantCase cases[] = {
      {"\xC4\xA9\xCA\xC0", {}},  // no single-byte letter at all
      {"\x81\x41", {}},          // second byte 'A' of a two-byte character
      {"\x81\x61\x81\x5A", {}},  // 'a' and 'Z' as second bytes
      {"A\x81\x41"
       "b",  // letters around a character that holds an 'A'
       {"a\x81\x41"
        "b",
        "A\x81\x41"
        "B"}},
      {"\xC3\x9C"
       "ber",
       {"\xC3\x9C"
        "BER"}},     // two GBK characters' bytes, then ASCII
      {"\x81", {}},  // a lead byte at the end stays as it is
      {"bank", {"Bank", "BANK"}},
  };
  for (const VariantCase& c : cases) {
    EXPECT_EQ(CaseVariants(c.word, true), c.variants) << c.word;
  }
}

TEST(EditDistance, CountsLeftOutExtraReplacedAndSwappedBytes) {
  const std::tuple<const char*, const char*, std::size_t> cases[] = {
      {"bank", "bank", 0},      {"bnak", "bank", 1},    {"Zebar", "Zebra", 1}, {"bnk", "bank", 1},
      {"bankk", "bank", 1},     {"bonk", "bank", 1},    {"ca", "abc", 3},      {"", "ab", 2},
      {"kitten", "sitting", 3}, {"abcdef", "badcfe", 3}};
  for (const auto& [a, b, distance] : cases) {
    EXPECT_EQ(DistanceFrom(a, false).To(b, 9), distance) << "from " << a << " to " << b;
    EXPECT_EQ(DistanceFrom(b, false).To(a, 9), distance) << "from " << b << " to " << a;
    EXPECT_EQ(DistanceFrom(a, false).To(b, distance > 0 ? distance - 1 : 0),
              distance > 0 ? distance : 0)
        << "past the limit: " << a;
  }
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

// Random words over few letters (so edits of every kind turn up), words up to the 64 bytes one
// register holds measured against words up to 70 bytes, against the full table at every
// limit.
TEST(EditDistance, AgreesWithTheFullTableAtEveryLimit) {
  std::mt19937 random(23);
  auto word = [&](std::size_t longest) {
    std::string text(random() % (longest + 1), 'a');
    for (char& c : text)
      c = "abAB"[random() % 4];
    return text;
  };
  for (int round = 0; round < 4000; ++round) {
    const bool isLong = round % 10 == 0;
    const std::string a = word(isLong ? DistanceFrom::LONGEST_WORD : 9);
    // Often a near copy of a: a few random edits.
    std::string b = round % 2 == 0 ? word(isLong ? 70 : 9) : a;
    for (int edits = static_cast<int>(random() % 3); edits > 0 && !b.empty(); --edits)
      b[random() % b.size()] = "abAB"[random() % 4];
    for (const bool foldCase : {false, true}) {
      const std::size_t full = FullTableDistance(a, b, foldCase);
      for (std::size_t limit = 0; limit <= 4; ++limit) {
        EXPECT_EQ(DistanceFrom(a, foldCase).To(b, limit), std::min(full, limit + 1))
            << "from " << a << " to " << b << ", limit " << limit << ", fold " << foldCase;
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

// Which misspellings the rule finds, in a dictionary crowded enough that the neighbourhood
// holds only the headwords that share the word's first two or three bytes: swapped and extra
// bytes anywhere, left-out and wrong bytes after that start; under byte order and under the
// ignore-case order (where capitals sort with their small letters).
TEST(Suggestions, FindWhatTheRulePromisesUnderBothOrderings) {
  Strings headwords = Crowd(20000);
  headwords.insert(headwords.end(), {"separate", "Zebra"});
  struct Case {
    const char* typed;
    const char* meant;
    bool byByteOrder;
    bool ignoringCase;
  };
  const Case cases[] = {
      {"esparate", "separate", true, true},    // swapped at the start
      {"sepraate", "separate", true, true},    // swapped in the middle
      {"separaet", "separate", true, true},    // swapped at the end
      {"xseparate", "separate", true, true},   // extra at the start
      {"sepaxrate", "separate", true, true},   // extra in the middle
      {"separatex", "separate", true, true},   // extra at the end
      {"eparate", "separate", false, false},   // missing at the start
      {"sparate", "separate", false, false},   // missing second byte
      {"sepaate", "separate", true, true},     // missing in the middle
      {"separat", "separate", true, true},     // missing at the end
      {"zeparate", "separate", false, false},  // wrong at the start
      {"saparate", "separate", false, false},  // wrong second byte
      {"sepazate", "separate", true, true},    // wrong in the middle
      {"separatz", "separate", true, true},    // wrong at the end
      {"sepaatte", "separate", true, true},    // missing and extra, after the start
      {"SEPRAATE", "separate", false, true},   // swapped, in capitals
      {"zebar", "Zebra", false, true},         // swapped, in small letters
  };
  for (const bool ignoreCase : {false, true}) {
    const Bytes file = FileOf(headwords, ignoreCase ? FLAG_IGNORE_CASE : 0);
    auto dictionary = Dictionary::FromBytes(file);
    ASSERT_TRUE(dictionary.Ok());
    for (const Case& c : cases) {
      const bool promised = ignoreCase ? c.ignoringCase : c.byByteOrder;
      EXPECT_EQ(Holds(Suggested(dictionary.Value(), c.typed), c.meant), promised)
          << c.typed << (ignoreCase ? " ignoring case" : " by byte order");
    }
  }
}

// The rule worked out from its definition over the sorted headwords, and every headword
// measured with the full table: what the reader must suggest.
class RuleModel {
 public:
  RuleModel(Strings sorted, bool ignoreCase) : sorted(std::move(sorted)), ignoreCase(ignoreCase) {}

  struct Near {
    std::string headword;
    std::size_t distance;
    std::uint32_t index;
    bool promised;
  };

  // Every headword within two edits, nearest first, then in index order, and whether the rule
  // promises to find it.
  std::vector<Near> Candidates(const std::string& word) const {
    const std::size_t narrowed = NarrowedStart(word);
    std::vector<Near> near;
    for (std::uint32_t i = 0; i < sorted.size(); ++i) {
      const std::size_t distance = FullTableDistance(word, sorted[i], ignoreCase);
      if (distance > 0 && distance <= MAX_SUGGESTION_DISTANCE)
        near.push_back({sorted[i], distance, i, Promised(word, sorted[i], narrowed)});
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const Near& a, const Near& b) { return a.distance < b.distance; });
    return near;
  }

 private:
  std::string Key(const std::string& text) const { return testing::OrderKey(text, ignoreCase); }

  std::size_t Shared(const std::string& a, const std::string& b) const {
    const std::string x = Key(a);
    const std::string y = Key(b);
    std::size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i])
      ++i;
    return i;
  }

  std::size_t NarrowedStart(const std::string& word) const {
    std::size_t place = 0;
    while (place < sorted.size() && Key(sorted[place]) < Key(word))
      ++place;
    const std::size_t begin = place > NEIGHBOURS_BEFORE ? place - NEIGHBOURS_BEFORE : 0;
    const std::size_t end = std::min(sorted.size(), place + NEIGHBOURS_AFTER);
    std::size_t narrowed = 0;
    if (begin > 0)
      narrowed = std::max(narrowed, Shared(word, sorted[begin]) + 1);
    if (end < sorted.size())
      narrowed = std::max(narrowed, Shared(word, sorted[end - 1]) + 1);
    return narrowed;
  }

  bool Promised(const std::string& word, const std::string& headword, std::size_t narrowed) const {
    if (narrowed <= word.size() && Shared(word, headword) >= narrowed)
      return true;
    for (std::size_t i = 0; i < std::min(narrowed, word.size()); ++i) {
      std::string shorter = word;
      shorter.erase(i, 1);
      std::string swapped = word;
      if (i + 1 < word.size())
        std::swap(swapped[i], swapped[i + 1]);
      if (Key(headword) == Key(shorter) || Key(headword) == Key(swapped))
        return true;
    }
    return false;
  }

  Strings sorted;
  bool ignoreCase;
};

// Generated dictionaries over a few letters, so near headwords abound, and words one or two
// random edits from their headwords: the reader suggests exactly the model's nearest five
// whenever the rule promises every headword within reach; otherwise what it suggests is near,
// in order, and leaves out no promised headword that would rank among them.
TEST(Suggestions, AgreeWithEveryHeadwordMeasuredWhereTheRulePromises) {
  for (const bool ignoreCase : {false, true}) {
    const std::string letters = ignoreCase ? "abcdefghABCDEFGH" : "abcdefgh";
    std::mt19937 random(ignoreCase ? 5 : 3);
    auto letter = [&] { return letters[random() % letters.size()]; };
    std::vector<Entry> entries;
    std::set<std::string> keys;
    while (entries.size() < 1500) {
      std::string word(3 + random() % 6, 'a');
      for (char& c : word)
        c = letter();
      if (keys.insert(testing::OrderKey(word, ignoreCase)).second)
        entries.push_back({word, "of " + word});
    }
    testing::DictionaryPlan plan;
    plan.flags = ignoreCase ? FLAG_IGNORE_CASE : 0;
    plan.entries = testing::CompilerOrder(entries, ignoreCase);
    Strings sorted;
    for (const Entry& entry : plan.entries)
      sorted.push_back(entry.headword);
    const RuleModel model(sorted, ignoreCase);
    const Bytes file = testing::BuildDictionary(plan);
    auto opened = Dictionary::FromBytes(file);
    ASSERT_TRUE(opened.Ok());

    std::size_t promisedCases = 0;
    std::size_t otherCases = 0;
    for (int round = 0; round < 600; ++round) {
      std::string word = sorted[random() % sorted.size()];
      for (int edits = 1 + static_cast<int>(random() % 2); edits > 0; --edits) {
        const std::size_t at = random() % (word.size() + 1);
        switch (random() % 4) {
          case 0:
            word.insert(word.begin() + static_cast<std::ptrdiff_t>(at), letter());
            break;
          case 1:
            if (at < word.size() && word.size() > 1)
              word.erase(at, 1);
            break;
          case 2:
            if (at < word.size())
              word[at] = letter();
            break;
          default:
            if (at + 1 < word.size())
              std::swap(word[at], word[at + 1]);
        }
      }
      const auto candidates = model.Candidates(word);
      auto nearest = NearestHeadwords(opened.Value(), word, 5);
      ASSERT_TRUE(nearest.Ok()) << word;
      const std::vector<Suggestion>& got = nearest.Value();
      const bool allPromised = std::all_of(candidates.begin(), candidates.end(),
                                           [](const RuleModel::Near& n) { return n.promised; });
      auto rank = [](std::size_t distance, std::uint32_t index) {
        return std::pair{distance, index};
      };
      if (allPromised) {
        ++promisedCases;
        ASSERT_EQ(got.size(), std::min<std::size_t>(candidates.size(), 5)) << word;
        for (std::size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(got[i].headword, candidates[i].headword) << word << " #" << i;
          EXPECT_EQ(got[i].distance, candidates[i].distance) << word << " #" << i;
        }
        continue;
      }
      ++otherCases;
      for (std::size_t i = 0; i < got.size(); ++i) {
        const auto known = std::find_if(candidates.begin(), candidates.end(), [&](const auto& n) {
          return n.headword == got[i].headword;
        });
        ASSERT_NE(known, candidates.end()) << word << ": " << got[i].headword << " is not near";
        EXPECT_EQ(got[i].distance, known->distance) << word;
        if (i > 0) {
          EXPECT_LT(rank(got[i - 1].distance, got[i - 1].index),
                    rank(got[i].distance, got[i].index))
              << word;
        }
      }
      for (const RuleModel::Near& n : candidates) {
        const bool suggested = std::any_of(
            got.begin(), got.end(), [&](const Suggestion& s) { return s.headword == n.headword; });
        if (n.promised && !suggested) {
          ASSERT_EQ(got.size(), 5u) << word << " leaves out " << n.headword;
          EXPECT_LT(rank(got.back().distance, got.back().index), rank(n.distance, n.index))
              << word << " leaves out " << n.headword;
        }
      }
    }
    // Both kinds of case turned up often enough to mean something.
    EXPECT_GT(promisedCases, 100u) << "ignore case " << ignoreCase;
    EXPECT_GT(otherCases, 20u) << "ignore case " << ignoreCase;
  }
}

// Which entries a search for suggestions reads depends only on the headwords, never on how
// the file is reached: with some headwords damaged (no 0x00) and some definitions damaged (a
// byte after the end), every word gets the same suggestions, or the same error at the same
// byte, in place, mapped and read with pread; and the damaged definitions change nothing.
TEST(Suggestions, AnswerTheSameOnADamagedFileWhicheverWayItIsRead) {
  std::mt19937 random(29);
  std::vector<Entry> entries;
  for (const std::string& word : Crowd(3000))
    entries.push_back({word, "of " + word});
  entries = testing::CompilerOrder(entries, false);
  std::vector<std::string> streams;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    streams.push_back(i % 41 == 7 ? entries[i].headword + "\xFF"
                                  : testing::EntryStream(entries[i]));
  }
  const auto book = testing::MakeCodeBook(streams, testing::TreeShape::Huffman);
  std::vector<Bytes> clean;
  std::vector<Bytes> damaged;
  std::vector<Bytes> definitionsDamaged;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    clean.push_back(testing::EncodeStream(book, testing::EntryStream(entries[i])));
    definitionsDamaged.push_back(clean.back());
    if (i % 5 == 2)
      definitionsDamaged.back().push_back(0x01);
    damaged.push_back(i % 41 == 7 ? testing::EncodeStream(book, streams[i])
                                  : definitionsDamaged.back());
  }
  const testing::EveryAccess file(testing::AssembleFile("T", "D", 0, book, damaged));
  const Bytes cleanFile = testing::AssembleFile("T", "D", 0, book, clean);
  const Bytes definitionsFile = testing::AssembleFile("T", "D", 0, book, definitionsDamaged);
  auto cleanDictionary = Dictionary::FromBytes(cleanFile);
  auto definitionsDictionary = Dictionary::FromBytes(definitionsFile);
  ASSERT_TRUE(cleanDictionary.Ok());
  ASSERT_TRUE(definitionsDictionary.Ok());

  std::size_t errors = 0;
  std::size_t answers = 0;
  for (int round = 0; round < 400; ++round) {
    std::string word = entries[random() % entries.size()].headword;
    const std::size_t at = random() % word.size();
    if (round % 2 == 0)
      word[at] = static_cast<char>('a' + random() % 26);
    else if (at + 1 < word.size())
      std::swap(word[at], word[at + 1]);

    auto unharmed = NearestHeadwords(cleanDictionary.Value(), word, 5);
    auto withDefinitions = NearestHeadwords(definitionsDictionary.Value(), word, 5);
    ASSERT_TRUE(unharmed.Ok() && withDefinitions.Ok()) << word;
    ASSERT_EQ(withDefinitions.Value().size(), unharmed.Value().size()) << word;
    for (std::size_t i = 0; i < unharmed.Value().size(); ++i)
      EXPECT_EQ(withDefinitions.Value()[i].headword, unharmed.Value()[i].headword) << word;

    std::optional<Result<std::vector<Suggestion>>> first;
    for (const testing::Access access : testing::EVERY_ACCESS) {
      auto opened = file.Open(access);
      ASSERT_TRUE(opened.Ok());
      auto nearest = NearestHeadwords(opened.Value(), word, 5);
      if (!first) {
        (nearest.Ok() ? answers : errors) += 1;
        first.emplace(std::move(nearest));
        continue;
      }
      ASSERT_EQ(nearest.Ok(), first->Ok()) << word << ", " << testing::AccessName(access);
      if (nearest.Ok()) {
        ASSERT_EQ(nearest.Value().size(), first->Value().size()) << word;
        for (std::size_t i = 0; i < nearest.Value().size(); ++i)
          EXPECT_EQ(nearest.Value()[i].headword, first->Value()[i].headword) << word;
      } else {
        EXPECT_EQ(nearest.Error().Describe(), first->Error().Describe())
            << word << ", " << testing::AccessName(access);
        EXPECT_EQ(nearest.Error().kind, first->Error().kind) << word;
      }
    }
  }
  EXPECT_GT(errors, 0u) << "some searches meet a damaged headword";
  EXPECT_GT(answers, 0u) << "some do not";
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
