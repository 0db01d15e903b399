// What the search library reads depends only on the headwords, never on how the file is
// reached: on a file with some headwords damaged (no 0x00) and some definitions damaged (a
// byte after the end), every word gets the same answer, or the same error at the same byte,
// in place, mapped and read with pread; and damaged definitions change no lookup.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include <optional>
#include <random>

#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TestDictionary.h"

namespace quillory::search::testing {
namespace {

namespace rt = quillory::reader::testing;

// Flattens an answer or an error into one string, so that a single comparison covers kind, hits,
// suggestions and their order. The test below counts errors by the "error" at the front.
std::string Describe(const Result<LookupAnswer>& answer) {
  if (!answer.Ok())
    return "error " + answer.Error().Describe();
  std::string text = std::string(MatchKindName(answer.Value().kind)) + ":";
  for (const HeadwordHit& hit : answer.Value().hits)
    text += " " + hit.headword;
  for (const Suggestion& suggestion : answer.Value().suggestions)
    text += " " + suggestion.headword;
  return text;
}

TEST(DamagedFileTest, AnswersTheSameWhicheverWayTheFileIsRead) {
  std::mt19937 random(29);
  std::vector<reader::Entry> entries;
  for (int i = 0; i < 3000; ++i) {
    std::string word(4 + random() % 6, 'a');
    for (char& c : word)
      c = static_cast<char>('a' + random() % 26);
    if (i % 13 == 0)
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    entries.push_back({word, "of " + word});
  }
  // AssembleFile writes entries in the order given, so they must be sorted here, before the damage
  // is dealt out by index.
  entries = rt::CompilerOrder(entries, false);
  std::vector<std::string> streams;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A damaged headword runs straight into 0xFF with no 0x00 between. The book is made from these
    // streams but also codes the undamaged ones, which works because the other entries bring in
    // the symbols left out here.
    streams.push_back(i % 41 == 7 ? entries[i].headword + "\xFF" : rt::EntryStream(entries[i]));
  }
  const auto book = rt::MakeCodeBook(streams, rt::TreeShape::Huffman);
  std::vector<rt::Bytes> clean;
  std::vector<rt::Bytes> damaged;
  std::vector<rt::Bytes> definitionsDamaged;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    clean.push_back(rt::EncodeStream(book, rt::EntryStream(entries[i])));
    definitionsDamaged.push_back(clean.back());
    // The extra byte comes after the coded 0xFF, so the bits of the headword stay as they were.
    if (i % 5 == 2)
      definitionsDamaged.back().push_back(0x01);
    // Headword damage wins where both rules apply: entry 7 meets i % 41 == 7 and i % 5 == 2, and
    // gets the stream without 0x00 and no extra byte.
    damaged.push_back(i % 41 == 7 ? rt::EncodeStream(book, streams[i]) : definitionsDamaged.back());
  }
  const rt::EveryAccess file(rt::AssembleFile("T", "D", 0, book, damaged));
  const rt::Bytes cleanFile = rt::AssembleFile("T", "D", 0, book, clean);
  const rt::Bytes definitionsFile = rt::AssembleFile("T", "D", 0, book, definitionsDamaged);
  auto cleanDictionary = Dictionary::FromBytes(cleanFile);
  auto definitionsDictionary = Dictionary::FromBytes(definitionsFile);
  ASSERT_TRUE(cleanDictionary.Ok());
  ASSERT_TRUE(definitionsDictionary.Ok());
  const Searcher unharmed(cleanDictionary.Value());
  const Searcher withDefinitions(definitionsDictionary.Value());

  std::size_t errors = 0;
  std::size_t answers = 0;
  for (int round = 0; round < 120; ++round) {
    // Rounds take turns at replacing a letter, swapping two neighbours and flipping the case of
    // the first letter. A swap round that picked the last letter has no neighbour to swap with and
    // flips the case too.
    std::string word = entries[random() % entries.size()].headword;
    const std::size_t at = random() % word.size();
    if (round % 3 == 0)
      word[at] = static_cast<char>('a' + random() % 26);
    else if (round % 3 == 1 && at + 1 < word.size())
      std::swap(word[at], word[at + 1]);
    else
      word[0] = static_cast<char>(word[0] ^ 0x20);  // the other case: a folded lookup

    EXPECT_EQ(Describe(withDefinitions.Lookup(word)), Describe(unharmed.Lookup(word))) << word;

    std::optional<std::string> first;
    for (const rt::Access access : rt::EVERY_ACCESS) {
      auto opened = file.Open(access);
      ASSERT_TRUE(opened.Ok());
      const Searcher searcher(opened.Value());
      const std::string answer = Describe(searcher.Lookup(word));
      // The first access sets the answer that the other two must repeat, and it alone is counted,
      // so each word adds one to errors or to answers.
      if (!first) {
        (answer.starts_with("error") ? errors : answers) += 1;
        first = answer;
        continue;
      }
      EXPECT_EQ(answer, *first) << word << ", " << rt::AccessName(access);
    }
  }
  // Without these two checks the comparison could pass while only one sort of outcome ever came
  // up.
  EXPECT_GT(errors, 0u) << "some lookups meet a damaged headword";
  EXPECT_GT(answers, 0u) << "some do not";
}

}  // namespace
}  // namespace quillory::search::testing
