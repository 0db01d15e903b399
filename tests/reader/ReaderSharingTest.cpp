// What the public header promises beyond single calls: Compare orders as the dictionary's
// entries are ordered, and one Dictionary answers several threads at once, its lazily built
// parts (the search cache, the window table) included.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "format/DictionaryFormat.h"
#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/RandomEntries.h"
#include "reader/support/TestDictionary.h"
#include "support/OrderModel.h"

namespace quillory {
namespace {

using reader::testing::Access;
using reader::testing::EveryAccess;

int Sign(int value) {
  return (value > 0) - (value < 0);
}

reader::testing::Bytes RandomDictionary(std::uint32_t seed, std::size_t count, bool ignoreCase) {
  reader::testing::DictionaryPlan plan;
  plan.flags = ignoreCase ? FLAG_IGNORE_CASE : 0;
  plan.entries =
      reader::testing::CompilerOrder(reader::testing::RandomEntries(seed, count), ignoreCase);
  return reader::testing::BuildDictionary(plan);
}

struct CompareCase {
  const char* a;
  const char* b;
  int byteOrder;    // in a dictionary that tells case apart
  int foldedOrder;  // in one that ignores it
};

TEST(ReaderCompare, OrdersAsTheDictionaryDoes) {
  const CompareCase cases[] = {
      {"bank", "bank ", -1, -1},  // a proper start first
      {"Bank", "bank", -1, 0},    // the same headword when case is ignored
      {"[", "A", 1, -1},          // '[' lies between 'Z' and 'a': folding moves 'A' after it
      {"\xC4", "\xE4", -1, -1},   // bytes from 0x80 on are never folded
      {"\x7F", "\x80", -1, -1},   // unsigned bytes
      {"", "a", -1, -1},         {"same", "same", 0, 0},
  };
  for (const bool ignoreCase : {false, true}) {
    const auto bytes = RandomDictionary(3, 2, ignoreCase);  // read in place: kept alive
    auto opened = Dictionary::FromBytes(bytes);
    ASSERT_TRUE(opened.Ok());
    const Dictionary& dictionary = opened.Value();
    ASSERT_EQ(dictionary.Info().ignoreCase, ignoreCase);
    for (const CompareCase& c : cases) {
      const int expected = ignoreCase ? c.foldedOrder : c.byteOrder;
      EXPECT_EQ(Sign(dictionary.Compare(c.a, c.b)), expected) << c.a << " vs " << c.b;
      EXPECT_EQ(Sign(dictionary.Compare(c.b, c.a)), -expected) << c.b << " vs " << c.a;
    }
  }
}

// Over generated headwords: each entry orders after the one before it, and every pair as the
// ordering's rule says.
TEST(ReaderCompare, AgreesWithTheEntriesOrderAndTheRule) {
  for (const bool ignoreCase : {false, true}) {
    const auto bytes = RandomDictionary(19, 200, ignoreCase);
    auto opened = Dictionary::FromBytes(bytes);
    ASSERT_TRUE(opened.Ok());
    const Dictionary& dictionary = opened.Value();
    std::vector<std::string> headwords;
    auto walked = dictionary.ForEachHeadword(dictionary.All(), [&](std::uint32_t, auto word) {
      headwords.emplace_back(word);
      return true;
    });
    ASSERT_TRUE(walked.Ok()) << walked.Error().Describe();
    for (std::size_t i = 1; i < headwords.size(); ++i) {
      EXPECT_LT(dictionary.Compare(headwords[i - 1], headwords[i]), 0) << headwords[i];
    }
    for (std::size_t i = 0; i < headwords.size(); i += 7) {
      for (std::size_t j = 0; j < headwords.size(); j += 5) {
        const std::string a = testing::OrderKey(headwords[i], ignoreCase);
        const std::string b = testing::OrderKey(headwords[j], ignoreCase);
        EXPECT_EQ(Sign(dictionary.Compare(headwords[i], headwords[j])), Sign(a.compare(b)))
            << headwords[i] << " vs " << headwords[j];
      }
    }
  }
}

// Everything a thread asks, and the answers, as one text, so threads' answers compare whole.
std::string Transcript(const Dictionary& dictionary, const std::vector<std::string>& queries,
                       std::size_t first) {
  std::string text;
  auto error = [&](const ReadError& e) { text += "error " + e.Describe() + "\n"; };
  for (std::size_t k = 0; k < queries.size(); ++k) {
    // Each thread starts at its own place, so the threads' first searches fill different
    // nodes of the cache at once; the text is put in query order for comparison.
    const std::string& query = queries[(first + k) % queries.size()];
    std::string line = query + ":";
    if (auto found = dictionary.Find(query); found.Ok()) {
      for (const Match& match : found.Value()) {
        line += " " + std::to_string(match.index) + "/" + std::to_string(match.copy);
      }
    } else {
      error(found.Error());
    }
    if (auto range = dictionary.FindPrefix(query); range.Ok()) {
      line += " [" + std::to_string(range.Value().begin) + "," + std::to_string(range.Value().end) +
              ")";
    } else {
      error(range.Error());
    }
    text += std::to_string((first + k) % queries.size()) + " " + line + "\n";
  }
  std::string decoded;
  auto visited = dictionary.ForEach(dictionary.All(), [&](std::uint32_t index, EntryView entry) {
    decoded += std::to_string(index) + "=" + std::string(entry.headword) + "|" +
               std::string(entry.definition) + "\n";
    return true;
  });
  if (!visited.Ok()) {
    error(visited.Error());
  }
  return text + decoded;
}

// The lines of a transcript sorted, since each thread asked in its own order.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ReaderThreads, SeveralThreadsShareOneDictionaryAndGetOneThreadsAnswers) {
  constexpr unsigned THREADS = 4;
  const EveryAccess file(RandomDictionary(23, 3000, true));
  std::vector<std::string> queries;
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    queries.push_back(reader::testing::RandomText(seed, 4));
  }
  for (const Access access : reader::testing::EVERY_ACCESS) {
    // The answers of one thread alone, from a Dictionary of their own.
    auto alone = file.Open(access);
    ASSERT_TRUE(alone.Ok());
    const std::vector<std::string> expected = SortedLines(Transcript(alone.Value(), queries, 0));

    // A fresh Dictionary, so that the threads build its lazy parts between them.
    auto shared = file.Open(access);
    ASSERT_TRUE(shared.Ok());
    std::vector<std::string> transcripts(THREADS);
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        transcripts[t] = Transcript(shared.Value(), queries, t * queries.size() / THREADS);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (unsigned t = 0; t < THREADS; ++t) {
      EXPECT_EQ(SortedLines(transcripts[t]), expected)
          << "thread " << t << ", " << reader::testing::AccessName(access);
    }
  }
}

}  // namespace
}  // namespace quillory
