// Headword tables kept within a budget shared by many Searchers: what is dropped is made again
// and answers as before, the least recently used goes first, and the budget holds.
#include <gtest/gtest.h>
#include <quillory/search.h>

#include <memory>
#include <thread>

#include "search/support/SearchFixture.h"
#include "search/support/SearchModel.h"
#include "support/SourceGenerator.h"

namespace quillory::search::testing {
namespace {

using quillory::testing::Random;

// Dictionary number n: headwords of its own syllables, so every dictionary answers differently.
Pairs NumberedPairs(std::size_t n) {
  Random random(100 + n);
  const std::vector<std::string> syllables = {"ba", "Ca", "de", "do", "ra", "Re", "mi", "so", "té"};
  Pairs pairs;
  for (int i = 0; i < 300; ++i) {
    std::string word = "n" + std::to_string(n);
    const std::size_t count = 1 + random.Below(3);
    for (std::size_t s = 0; s < count; ++s)
      word += syllables[random.Below(syllables.size())];
    pairs.push_back({word, "d" + std::to_string(i)});
  }
  return pairs;
}

std::vector<std::string> Names(const Result<std::vector<HeadwordHit>>& hits) {
  std::vector<std::string> names;
  if (!hits.Ok())
    return {"error: " + hits.Error().Describe()};
  for (const HeadwordHit& hit : hits.Value())
    names.push_back(hit.headword);
  return names;
}

// Scans that need both tables: folded (substring, suffix) and rendered (re).
const std::vector<std::pair<Strategy, std::string>> SCANS = {
    {Strategy::Substring, "ra"}, {Strategy::Re, "do$"}, {Strategy::Suffix, "a"}};

struct Many {
  explicit Many(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
      made.push_back(std::make_unique<MadeDictionary>(NumberedPairs(n), n % 2 ? IGNORE_CASE : 0));
      models.push_back(ReadModel(made.back()->Get()));
    }
  }
  // A Searcher of each, all within budget.
  std::vector<Searcher> Searchers(const std::shared_ptr<TableBudget>& budget) const {
    std::vector<Searcher> searchers;
    for (const auto& each : made)
      searchers.emplace_back(each->Get(), 1, budget);
    return searchers;
  }
  std::vector<std::unique_ptr<MadeDictionary>> made;
  std::vector<ModelDictionary> models;
};

// The bytes of both tables of one dictionary, as the budget counts them.
std::size_t BothTablesBytes(const Dictionary& dictionary) {
  auto unbounded = std::make_shared<TableBudget>(SIZE_MAX);
  const Searcher searcher(dictionary, 1, unbounded);
  for (const auto& [strategy, pattern] : SCANS)
    EXPECT_TRUE(searcher.Match(strategy, pattern, 0).Ok());
  EXPECT_EQ(unbounded->Kept(), 2u);
  return unbounded->Used();
}

TEST(TableBudgetTest, DroppedTablesAreMadeAgainAndAnswerAsTheModel) {
  const Many many(12);
  // Room for the tables of about three dictionaries out of twelve.
  auto budget = std::make_shared<TableBudget>(3 * BothTablesBytes(many.made[0]->Get()));
  std::vector<Searcher> searchers = many.Searchers(budget);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t n = 0; n < searchers.size(); ++n) {
      for (const auto& [strategy, pattern] : SCANS) {
        EXPECT_EQ(Names(searchers[n].Match(strategy, pattern, 0)),
                  ModelMatch(many.models[n], strategy, pattern))
            << "dictionary " << n << " round " << round << " " << StrategyName(strategy);
        EXPECT_LE(budget->Used(), budget->Bytes());
      }
    }
  }
  // Every table was made, most dropped and made again.
  EXPECT_GE(budget->Dropped(), 2 * searchers.size() * 2);
  EXPECT_LT(budget->Kept(), 2 * searchers.size());
  EXPECT_GT(budget->Kept(), 0u);
  searchers.clear();  // a Searcher gone gives its tables back
  EXPECT_EQ(budget->Used(), 0u);
  EXPECT_EQ(budget->Kept(), 0u);
}

TEST(TableBudgetTest, WithoutABudgetOrBeyondItTheAnswersAreTheSame) {
  const Many many(3);
  auto none = std::make_shared<TableBudget>(1);  // smaller than any table: none is kept
  for (std::size_t n = 0; n < many.made.size(); ++n) {
    const Searcher alone(many.made[n]->Get());
    const Searcher starved(many.made[n]->Get(), 1, none);
    for (const auto& [strategy, pattern] : SCANS) {
      for (int twice = 0; twice < 2; ++twice)
        EXPECT_EQ(Names(starved.Match(strategy, pattern, 0)),
                  Names(alone.Match(strategy, pattern, 0)))
            << n << " " << StrategyName(strategy);
    }
  }
  EXPECT_EQ(none->Used(), 0u);
  EXPECT_EQ(none->Kept(), 0u);
}

TEST(TableBudgetTest, TheLeastRecentlyUsedIsDroppedFirst) {
  // Three dictionaries alike, so that their tables are of one size: room for two.
  const MadeDictionary made[3] = {
      {NumberedPairs(0), 0}, {NumberedPairs(0), 0}, {NumberedPairs(0), 0}};
  const Strategy strategy = SCANS[0].first;
  const std::string pattern = SCANS[0].second;
  std::size_t size = 0;
  {
    auto unbounded = std::make_shared<TableBudget>(SIZE_MAX);
    const Searcher measured(made[0].Get(), 1, unbounded);
    ASSERT_TRUE(measured.Match(strategy, pattern, 0).Ok());
    size = unbounded->Used();
    ASSERT_GT(size, 0u);
  }
  auto budget = std::make_shared<TableBudget>(2 * size);
  const Searcher a(made[0].Get(), 1, budget), b(made[1].Get(), 1, budget),
      c(made[2].Get(), 1, budget);
  auto scan = [&](const Searcher& searcher) {
    EXPECT_TRUE(searcher.Match(strategy, pattern, 0).Ok());
  };
  scan(a);
  scan(b);
  scan(a);  // a used after b
  EXPECT_EQ(budget->Dropped(), 0u);
  scan(c);  // b goes
  EXPECT_EQ(budget->Dropped(), 1u);
  scan(a);  // still kept: nothing made, nothing dropped
  scan(c);
  EXPECT_EQ(budget->Dropped(), 1u);
  scan(b);  // made again: a, the least recently used, goes
  EXPECT_EQ(budget->Dropped(), 2u);
  scan(c);
  EXPECT_EQ(budget->Dropped(), 2u);
  EXPECT_EQ(budget->Used(), 2 * size);
}

TEST(TableBudgetTest, ThreadsScanningManySearchersWithinOneBudgetAgree) {
  const Many many(8);
  auto budget = std::make_shared<TableBudget>(2 * BothTablesBytes(many.made[0]->Get()));
  std::vector<Searcher> searchers = many.Searchers(budget);
  std::vector<std::vector<std::vector<std::string>>> got(4);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = 0; i < searchers.size() * SCANS.size(); ++i) {
          const std::size_t n = (i + t) % searchers.size();
          const auto& [strategy, pattern] = SCANS[i % SCANS.size()];
          got[t].push_back(Names(searchers[n].Match(strategy, pattern, 0)));
        }
      });
    }
  }
  for (std::size_t t = 0; t < got.size(); ++t) {
    for (std::size_t i = 0; i < got[t].size(); ++i) {
      const std::size_t n = (i + t) % searchers.size();
      const auto& [strategy, pattern] = SCANS[i % SCANS.size()];
      EXPECT_EQ(got[t][i], ModelMatch(many.models[n], strategy, pattern)) << t << " " << i;
    }
  }
  EXPECT_LE(budget->Used(), budget->Bytes());
  EXPECT_GT(budget->Dropped(), 0u);
}

}  // namespace
}  // namespace quillory::search::testing
