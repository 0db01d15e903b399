// Searches over every database run side by side on helper threads: each answer is the one of
// the databases searched one after another, byte for byte, whatever the limit cuts; and the
// headword tables of many databases stay within the budget they share.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/HttpApi.h"
#include "server/Protocol.h"
#include "server/support/ServerHarness.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory::server::testing {
namespace {

// Dictionary n of count: headwords and definitions sharing words with the others, so that a
// search finds something in most and the limit falls inside one.
std::string SourceOf(std::size_t n) {
  const char* words[] = {"river", "stone", "light", "house", "water", "ember", "cloud"};
  std::string source = "Dictionary " + std::to_string(n) + "\nGenerated.\n";
  for (std::size_t i = 0; i < 40; ++i) {
    const std::string head = std::string(words[(i + n) % 7]) + words[(i * 3 + n) % 7];
    source += head + std::to_string(i % 13) + "\n";
    source += "a " + std::string(words[(i * 5 + n) % 7]) + " of " + words[i % 7] + "\n";
  }
  return source;
}

class AcrossDatabasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t n = 0; n < 9; ++n) {
      const std::string name = "d" + std::to_string(n);
      std::string path = CompileDictionary(folder, name + ".dql", SourceOf(n));
      QUILLORY_REQUIRE(!path.empty(), "qlgen not built (run through ctest)");
      if (n == 4)  // one that cannot be opened, among the others
        path = folder.Path("missing.dql").string();
      sources.push_back({name, path});
    }
  }

  quillory::testing::TemporaryFolder folder;
  std::vector<DatabaseSource> sources;
};

// Side by side over a pool of 4, with a table budget far below what nine databases' tables
// take (room for about five tables of three pages each); one after another without helpers,
// with the default budget.
TEST_F(AcrossDatabasesTest, AnswersAreThoseOfOneDatabaseAfterAnother) {
  const Databases alone(sources);
  Databases spread(sources, 64 << 10);
  boost::asio::thread_pool pool(4);
  std::atomic<int> posted = 0;
  spread.UseHelpers({[&](std::function<void()> task) {
                       ++posted;
                       boost::asio::post(pool, std::move(task));
                     },
                     4});
  const Limits limits;
  const HttpApi one(alone, limits), side(spread, limits);
  const std::vector<std::pair<std::string, std::string>> requests = {
      {"/api/search", "text=river"},
      {"/api/search", "text=STONE&limit=1"},
      {"/api/search", "text=of&limit=7"},
      {"/api/search", "text=of&limit=40"},
      {"/api/search", "text=of&limit=41"},
      {"/api/search", "text=nowhere"},
      {"/api/search", "text=water&db=d3"},
      {"/api/search", "text=water&db=!"},
      {"/api/match", "word=er&strategy=substring"},
      {"/api/match", "word=er&strategy=substring&limit=5"},
      {"/api/match", "word=e3&strategy=suffix&limit=40"},
      {"/api/match", "word=^cloud&strategy=re&limit=3"},
      {"/api/match", "word=(&strategy=re"},
      {"/api/match", "word=river&strategy=word"},
      {"/api/match", "word=rivr&strategy=lev"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [path, query] : requests) {
      SCOPED_TRACE(path + "?" + query);
      const HttpAnswer expected = one.Answer(path, query, "", {});
      const HttpAnswer got = side.Answer(path, query, "", {});
      EXPECT_EQ(got.status, expected.status);
      EXPECT_EQ(got.body, expected.body);
    }
  }
  const std::vector<std::string> lines = {
      "MATCH * substring er",  "MATCH * suffix 3",     "MATCH * re ^stone",
      "MATCH * regexp \"(\"",  "MATCH * word river",   "MATCH ! substring er",
      "MATCH d2 substring er", "MATCH * soundex rivr", "MATCH * substring zzz",
  };
  const Limits few = [] {
    Limits cut;
    cut.maxMatches = 9;  // cut inside the second database
    return cut;
  }();
  for (const Limits* each : {&limits, &few}) {
    ProtocolSession oneSession(alone, *each, ServerIdentity{"localhost", "V"}, "<1@localhost>");
    ProtocolSession sideSession(spread, *each, ServerIdentity{"localhost", "V"}, "<1@localhost>");
    for (const std::string& line : lines) {
      SCOPED_TRACE(line + " max " + std::to_string(each->maxMatches));
      EXPECT_EQ(sideSession.Answer(line).text, oneSession.Answer(line).text);
    }
  }
  EXPECT_GT(posted.load(), 0);
  // The tables of all the scans were kept within the budget, most dropped on the way.
  EXPECT_LE(spread.Budget().Used(), spread.Budget().Bytes());
  EXPECT_GT(spread.Budget().Dropped(), 0u);
  pool.join();
}

// The tasks held ready go first (the scans over tables the budget keeps), then the others, each
// in order; the answers that suffice are still counted in catalog order. Without helpers, every
// task runs on the calling thread, one after another.
TEST_F(AcrossDatabasesTest, TasksHeldReadyAreTakenFirst) {
  const Databases databases(sources);
  struct Case {
    std::size_t enough;
    std::vector<std::size_t> answers;  // by task
    std::vector<std::size_t> taken;
  };
  const std::vector<Case> cases = {
      {SIZE_MAX, {0, 0, 0, 0, 0}, {1, 3, 0, 2, 4}},
      {1, {1, 0, 0, 0, 0}, {1, 3, 0}},  // 0 holds enough: 2 and 4 are not needed
      {1, {0, 1, 0, 0, 0}, {1, 3, 0}},  // 0 and 1 hold enough
      {1, {0, 0, 0, 1, 0}, {1, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> taken;
    databases.SideBySide(
        c.answers.size(), c.enough,
        [&](std::size_t i) {
          taken.push_back(i);
          return c.answers[i];
        },
        [](std::size_t i) { return i % 2 == 1; });
    EXPECT_EQ(taken, c.taken) << "enough " << c.enough;
  }
}

// A stop asked of a search across databases side by side ends it as one after another does.
TEST_F(AcrossDatabasesTest, AStopIsAnsweredAsByOneDatabaseAfterAnother) {
  Databases spread(sources);
  boost::asio::thread_pool pool(3);
  spread.UseHelpers(
      {[&](std::function<void()> task) { boost::asio::post(pool, std::move(task)); }, 3});
  const Limits limits;
  const HttpApi side(spread, limits);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(side.Answer("/api/search", "text=river", "", stop.get_token()).status, 503u);
  EXPECT_EQ(side.Answer("/api/match", "word=er&strategy=substring", "", stop.get_token()).status,
            503u);
  ProtocolSession session(spread, limits, ServerIdentity{"localhost", "V"}, "<1@localhost>");
  EXPECT_TRUE(session.Answer("MATCH * substring er", stop.get_token()).stopped);
  pool.join();
}

}  // namespace
}  // namespace quillory::server::testing
