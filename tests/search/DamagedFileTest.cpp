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

// Flattens an answer to one string so that two can be compared whole: the match kind, then the
// hits, then the suggestions, each in the order returned. A failure starts with "error", which the
// test below uses to tell the two apart.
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
  // A fixed seed gives the same words and the same lookups on every run.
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
  // Sorting comes before any damage, so the indexes below are positions in the file. Random words
  // that repeat are told apart here by added spaces.
  entries = rt::CompilerOrder(entries, false);
  std::vector<std::string> streams;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries 7, 48, 89 and so on lose their 0x00 but keep the closing 0xFF, so the bits still
    // decode and only the headword's end is absent.
    streams.push_back(i % 41 == 7 ? entries[i].headword + "\xFF" : rt::EntryStream(entries[i]));
  }
  // One code book serves all three files. Undamaged entries supply 0x00 and the letters of "of ",
  // so the clean streams can be coded with it too.
  const auto book = rt::MakeCodeBook(streams, rt::TreeShape::Huffman);
  std::vector<rt::Bytes> clean;
  std::vector<rt::Bytes> damaged;
  std::vector<rt::Bytes> definitionsDamaged;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    clean.push_back(rt::EncodeStream(book, rt::EntryStream(entries[i])));
    definitionsDamaged.push_back(clean.back());
    if (i % 5 == 2)
      definitionsDamaged.back().push_back(0x01);
    // Headword damage wins where both fall on one entry: entry 7 (7 % 5 is 2) has no 0x00 here,
    // but only the extra byte in definitionsDamaged.
    damaged.push_back(i % 41 == 7 ? rt::EncodeStream(book, streams[i]) : definitionsDamaged.back());
  }
  const rt::EveryAccess file(rt::AssembleFile("T", "D", 0, book, damaged));
  // These byte vectors must outlive the dictionaries made from them, which read them in place.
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
    std::string word = entries[random() % entries.size()].headword;
    // Headwords have at least four letters, so the remainder never divides by zero.
    const std::size_t at = random() % word.size();
    // Rounds take turns at a replaced letter, a swap with the next letter and a flipped case. A
    // swap drawn at the last letter has no neighbour and falls through to the case flip.
    if (round % 3 == 0)
      word[at] = static_cast<char>('a' + random() % 26);
    else if (round % 3 == 1 && at + 1 < word.size())
      std::swap(word[at], word[at + 1]);
    else
      word[0] = static_cast<char>(word[0] ^ 0x20);  // the other case: a folded lookup

    EXPECT_EQ(Describe(withDefinitions.Lookup(word)), Describe(unharmed.Lookup(word))) << word;

    // Holds the answer of the first access, in place, which the other three must equal.
    std::optional<std::string> first;
    for (const rt::Access access : rt::EVERY_ACCESS) {
      auto opened = file.Open(access);
      ASSERT_TRUE(opened.Ok());
      const Searcher searcher(opened.Value());
      const std::string answer = Describe(searcher.Lookup(word));
      // Counted for the first access only, so each word adds one to either errors or answers.
      if (!first) {
        (answer.starts_with("error") ? errors : answers) += 1;
        first = answer;
        continue;
      }
      EXPECT_EQ(answer, *first) << word << ", " << rt::AccessName(access);
    }
  }
  // Without both counts above zero, the comparisons could pass while covering only failures or
  // only successes.
  EXPECT_GT(errors, 0u) << "some lookups meet a damaged headword";
  EXPECT_GT(answers, 0u) << "some do not";
}

// Hits delivered before an error are listed after its text, so a search that fails must also agree
// on what it found first.
std::string Describe(const Result<std::uint32_t>& count, const std::vector<DefinitionHit>& hits) {
  std::string text = count.Ok() ? std::to_string(count.Value()) : count.Error().Describe();
  for (const DefinitionHit& hit : hits)
    text += "; " + std::to_string(hit.index) + " " + hit.headword + " " + std::to_string(hit.copy) +
            " " + hit.line;
  return text;
}

// Threads that share the definition search find what one thread finds, in the same order,
// up to the same damaged entry and the same error, and stop where the visitor stops them.
TEST(DamagedFileTest, ThreadsSearchDefinitionsAsOneThreadDoes) {
  std::mt19937 random(31);
  std::vector<reader::Entry> entries;
  for (int i = 0; i < 10000; ++i) {
    std::string word(3 + random() % 5, 'a');
    for (char& c : word)
      c = static_cast<char>('a' + random() % 26);
    // The literal adds a backslash and an n, not a newline, to about one definition in seven.
    entries.push_back({word, "see " + word + (random() % 7 == 0 ? "\\nand ox" : "")});
  }
  entries = rt::CompilerOrder(entries, false);
  std::vector<std::string> streams;
  for (const reader::Entry& entry : entries)
    streams.push_back(rt::EntryStream(entry));
  const auto book = rt::MakeCodeBook(streams, rt::TreeShape::Huffman);
  std::vector<rt::Bytes> coded;
  for (const std::string& stream : streams)
    coded.push_back(rt::EncodeStream(book, stream));
  // Only the copy is damaged, and the entry's own code is left whole with one byte after it.
  std::vector<rt::Bytes> damaged = coded;
  damaged[9000].push_back(0x01);  // in the third part
  for (const auto& [name, pieces] : {std::pair{"sound", coded}, std::pair{"damaged", damaged}}) {
    const rt::Bytes file = rt::AssembleFile("T", "D", 0, book, pieces);
    auto dictionary = Dictionary::FromBytes(file);
    ASSERT_TRUE(dictionary.Ok());
    const Searcher oneThread(dictionary.Value());
    const Searcher threeThreads(dictionary.Value(), 3);
    for (const std::string text : {"ox", "see a", "zzzz"}) {
      // 0 means no limit. With 700, "ox" stops near entry 4900 (700 times 7), past the first third
      // of the 10000 entries.
      for (const std::size_t most : {std::size_t{0}, std::size_t{5}, std::size_t{700}}) {
        std::string answers[2];
        for (const unsigned threads : {1U, 3U}) {
          std::vector<DefinitionHit> hits;
          const Searcher& searcher = threads == 1 ? oneThread : threeThreads;
          // Returning false ends the search, so with most at 5 the fifth hit is kept and is the
          // last. The vector has no lock, so calls must not overlap.
          auto count = searcher.SearchDefinitions(text, {}, [&](const DefinitionHit& hit) {
            hits.push_back(hit);
            return most == 0 || hits.size() < most;
          });
          answers[threads == 1 ? 0 : 1] = Describe(count, hits);
        }
        EXPECT_EQ(answers[1], answers[0]) << name << " '" << text << "' most " << most;
        // Only an unlimited search is sure to reach entry 9000 for each text, since a limit may
        // stop it earlier. The name is a char pointer, so it is made a string to compare its text.
        if (std::string(name) == "damaged" && most == 0) {
          EXPECT_NE(answers[0].find("entry 9000"), std::string::npos) << answers[0];
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillory::search::testing
