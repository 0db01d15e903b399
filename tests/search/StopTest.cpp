// Stopping searches: a stop requested before a call, or from another thread while one runs, is
// answered Stopped; a token never stopped changes no answer.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "search/support/SearchFixture.h"

namespace quillory::search::testing {
namespace {

// Enough entries that a scan looks at its token many times over.
Pairs ManyEntries(std::size_t count) {
  Pairs pairs;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word = "w" + std::to_string(100000 + i);
    pairs.emplace_back(word, "the definition of " + word + (i % 3 == 0 ? " with a needle" : ""));
  }
  return pairs;
}

// Each stoppable call, answered as text (an error as its kind) so that answers compare.
struct Call {
  const char* name;
  std::function<std::string(const Searcher&, std::stop_token)> run;
};

std::string Kind(const ReadError& error) {
  return error.kind == ErrorKind::Stopped ? "stopped" : "error " + error.message;
}

const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      {"Lookup miss",
       [](const Searcher& searcher, std::stop_token stop) {
         auto answer = searcher.Lookup("w1O0005", DEFAULT_SUGGESTIONS, stop);
         if (!answer.Ok())
           return Kind(answer.Error());
         std::string text = std::string(MatchKindName(answer.Value().kind));
         for (const Suggestion& suggestion : answer.Value().suggestions)
           text += " " + suggestion.headword;
         return text;
       }},
      {"Suggest",
       [](const Searcher& searcher, std::stop_token stop) {
         auto suggestions = searcher.Suggest("w10001", DEFAULT_SUGGESTIONS, stop);
         if (!suggestions.Ok())
           return Kind(suggestions.Error());
         std::string text;
         for (const Suggestion& suggestion : suggestions.Value())
           text += " " + suggestion.headword;
         return text;
       }},
      {"Match substring",
       [](const Searcher& searcher, std::stop_token stop) {
         auto hits = searcher.Match(Strategy::Substring, "99", 0, stop);
         if (!hits.Ok())
           return Kind(hits.Error());
         std::string text;
         for (const HeadwordHit& hit : hits.Value())
           text += " " + hit.headword;
         return text;
       }},
      {"Match lev",
       [](const Searcher& searcher, std::stop_token stop) {
         auto hits = searcher.Match(Strategy::Lev, "w10010", 0, stop);
         if (!hits.Ok())
           return Kind(hits.Error());
         std::string text;
         for (const HeadwordHit& hit : hits.Value())
           text += " " + hit.headword;
         return text;
       }},
      {"PrefixRanges",
       [](const Searcher& searcher, std::stop_token stop) {
         auto ranges = searcher.PrefixRanges("W1000", stop);
         if (!ranges.Ok())
           return Kind(ranges.Error());
         std::string text;
         for (const IndexRange& range : ranges.Value())
           text += " " + std::to_string(range.begin) + "-" + std::to_string(range.end);
         return text;
       }},
      {"SearchDefinitions",
       [](const Searcher& searcher, std::stop_token stop) {
         std::string text;
         auto count = searcher.SearchDefinitions(
             "needle", {},
             [&](const DefinitionHit& hit) {
               text += " " + hit.headword;
               return true;
             },
             stop);
         if (!count.Ok())
           return Kind(count.Error());
         return text;
       }},
  };
  return calls;
}

class StopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { made = new MadeDictionary(ManyEntries(30000), 0); }
  static void TearDownTestSuite() {
    delete made;
    made = nullptr;
  }
  static MadeDictionary* made;
};
MadeDictionary* StopTest::made = nullptr;

TEST_F(StopTest, AStopRequestedBeforeTheCallIsAnsweredStopped) {
  const Searcher searcher(made->Get());
  std::stop_source source;
  source.request_stop();
  for (const Call& call : Calls())
    EXPECT_EQ(call.run(searcher, source.get_token()), "stopped") << call.name;
}

TEST_F(StopTest, ATokenNeverStoppedChangesNoAnswer) {
  const Searcher searcher(made->Get());
  std::stop_source source;  // live, never stopped
  for (const Call& call : Calls()) {
    const std::string plain = call.run(searcher, {});
    EXPECT_NE(plain, "stopped") << call.name;
    EXPECT_FALSE(plain.empty()) << call.name;  // each call finds something here
    EXPECT_EQ(call.run(searcher, source.get_token()), plain) << call.name;
  }
}

TEST_F(StopTest, AStopFromAnotherThreadEndsALongScan) {
  // The scan stops at its first hit until another thread has requested the stop, so the stop
  // lands while it runs, with 20,000 entries still to go.
  const Searcher searcher(made->Get());
  std::stop_source source;
  std::atomic<bool> firstHit = false;
  std::thread stopper([&] {
    while (!firstHit.load())
      std::this_thread::yield();
    source.request_stop();
  });
  std::uint32_t visited = 0;
  auto count = searcher.SearchDefinitions(
      "needle", {},
      [&](const DefinitionHit&) {
        if (++visited == 1) {
          firstHit = true;
          while (!source.stop_requested())
            std::this_thread::yield();
        }
        return true;
      },
      source.get_token());
  stopper.join();
  ASSERT_FALSE(count.Ok());
  EXPECT_EQ(count.Error().kind, ErrorKind::Stopped);
  EXPECT_EQ(count.Error().Describe(), "search stopped");
  // Promptly: within the few thousand entries between two looks at the token (a third of the
  // entries hold the needle).
  EXPECT_LT(visited, 4096u / 3 + 2);
}

TEST(StopLongEntries, ADefinitionSearchOverLongEntriesStopsWithinItsBytes) {
  // 40 entries of 100 KB, each holding the needle: a stop requested at the first hit is seen
  // before the next entry, its bytes past those between two looks, not 4,096 entries later.
  Pairs pairs;
  for (int i = 0; i < 40; ++i)
    pairs.emplace_back("w" + std::to_string(10 + i), std::string(100'000, 'x') + " needle");
  const MadeDictionary made(pairs, 0);
  const Searcher searcher(made.Get());
  std::stop_source source;
  std::uint32_t visited = 0;
  auto count = searcher.SearchDefinitions(
      "needle", {},
      [&](const DefinitionHit&) {
        ++visited;
        source.request_stop();
        return true;
      },
      source.get_token());
  ASSERT_FALSE(count.Ok());
  EXPECT_EQ(count.Error().kind, ErrorKind::Stopped);
  EXPECT_EQ(visited, 1u);
}

TEST_F(StopTest, AStopFromAnotherThreadEndsRepeatedScansAndWalks) {
  // Every call, run over and over in a thread until a stop requested from here ends it:
  // whichever call the stop lands in answers Stopped, and none runs on.
  for (const Call& call : Calls()) {
    const Searcher searcher(made->Get());
    std::stop_source source;
    std::atomic<int> runs = 0;
    std::string last;
    std::thread runner([&] {
      do {
        last = call.run(searcher, source.get_token());
        ++runs;
      } while (last != "stopped" && last.rfind("error", 0) != 0);
    });
    while (runs.load() < 2)
      std::this_thread::yield();
    source.request_stop();
    runner.join();
    EXPECT_EQ(last, "stopped") << call.name;
  }
}

}  // namespace
}  // namespace quillory::search::testing
