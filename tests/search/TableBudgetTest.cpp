// Headword tables kept within a budget shared by many Searchers: what is dropped is made again
// and answers as before, the least recently used goes first, and the budget holds, counting the
// tables being made and read as well as those kept.
#include <gtest/gtest.h>
#include <malloc.h>
#include <quillory/search.h>

#include <barrier>
#include <list>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

#include "format/InformationEntry.h"
#include "search/HeadwordTable.h"
#include "search/support/SearchFixture.h"
#include "search/support/SearchModel.h"
#include "support/SourceGenerator.h"
#include "support/ToolRuns.h"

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

// The shelf's accounting as a plain model keeps it: every table charged from its making to its
// last holder, a charge that does not fit dropping the least recently used of the kept tables
// nobody holds, or refused where even dropping all of those would not make room.
struct ShelfModel {
  struct Table {
    std::size_t key;
    std::size_t size;
    int holds = 0;
    bool kept = false;
  };
  std::size_t bytes;
  std::size_t used = 0;
  std::uint64_t dropped = 0;
  std::map<int, Table> live;  // by id: kept or held
  std::list<int> order;       // the ids kept, the most recently used first

  std::optional<int> KeptUnder(std::size_t key) const {
    for (const int id : order)
      if (live.at(id).key == key)
        return id;
    return std::nullopt;
  }
  bool Charge(std::size_t n) {
    std::size_t freeable = 0;
    for (const int id : order)
      freeable += live.at(id).holds == 0 ? live.at(id).size : 0;
    if (used - freeable + n > bytes)
      return false;
    while (used + n > bytes) {
      auto last = std::find_if(order.rbegin(), order.rend(),
                               [&](int id) { return live.at(id).holds == 0; });
      used -= live.at(*last).size;
      live.erase(*last);
      order.erase(std::next(last).base());
      ++dropped;
    }
    used += n;
    return true;
  }
  void Release(int id) {
    Table& table = live.at(id);
    if (--table.holds == 0 && !table.kept) {
      used -= table.size;
      live.erase(id);
    }
  }
};

TEST(TableBudgetTest, TheShelfCountsAsAPlainModelDoes) {
  for (const std::uint64_t seed : {1, 2, 3, 4}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    constexpr std::size_t UNIT = 1000;
    TableBudget::Shelf shelf(12 * UNIT);
    ShelfModel model{12 * UNIT, 0, 0, {}, {}};
    const char keys[6] = {};
    std::vector<std::pair<int, std::shared_ptr<const HeadwordTable>>> holds;  // id, table
    int ids = 0;
    std::size_t refused = 0;
    for (int step = 0; step < 3000; ++step) {
      const std::size_t key = random.Below(6);
      const auto kept = model.KeptUnder(key);
      switch (random.Below(5)) {
        case 0:
        case 1: {  // made: kept, or (being made, read) held without being kept
          const std::size_t size = (1 + random.Below(5)) * UNIT;
          const bool keep = !kept && random.Below(3) != 0;
          HeadwordTable table(shelf);
          const bool charged = table.heap.Grow(size);
          ASSERT_EQ(charged, model.Charge(size)) << "step " << step;
          if (!charged) {
            ++refused;
            break;
          }
          auto made = std::make_shared<const HeadwordTable>(std::move(table));
          const int id = ids++;
          model.live[id] = {key, size, keep ? 0 : 1, keep};
          if (keep) {
            shelf.Keep(&keys[key], made, size);
            model.order.push_front(id);
          } else {
            holds.emplace_back(id, made);
          }
          break;
        }
        case 2: {  // found, and held by a scan
          auto found = shelf.Find(&keys[key]);
          ASSERT_EQ(found != nullptr, kept.has_value()) << "step " << step;
          if (!kept)
            break;
          model.order.remove(*kept);
          model.order.push_front(*kept);
          ++model.live.at(*kept).holds;
          holds.emplace_back(*kept, std::move(found));
          break;
        }
        case 3:  // a scan ends
          if (!holds.empty()) {
            const std::size_t at = random.Below(holds.size());
            model.Release(holds[at].first);
            holds.erase(holds.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
        default:  // its Searcher goes
          shelf.Forget(&keys[key]);
          if (kept) {
            model.order.remove(*kept);
            model.live.at(*kept).kept = false;
            if (model.live.at(*kept).holds == 0) {
              model.used -= model.live.at(*kept).size;
              model.live.erase(*kept);
            }
          }
      }
      ASSERT_EQ(shelf.used.load(), model.used) << "step " << step;
      ASSERT_LE(shelf.used.load(), shelf.bytes);
      ASSERT_EQ(shelf.dropped, model.dropped) << "step " << step;
      ASSERT_EQ(shelf.order.size(), model.order.size()) << "step " << step;
      for (std::size_t k = 0; k < 6; ++k)
        ASSERT_EQ(shelf.Holds(&keys[k]), model.KeptUnder(k).has_value()) << "step " << step;
    }
    // Both ways of making room were taken many times.
    EXPECT_GT(model.dropped, 100u);
    EXPECT_GT(refused, 100u);
  }
}

// Headwords enough for tables of many pages.
Pairs LargePairs(std::size_t count) {
  Random random(5);
  const std::vector<std::string> syllables = {"ba", "ca", "de", "do", "ra", "re", "mi", "so"};
  Pairs pairs;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word = "w" + std::to_string(i);
    for (std::size_t s = 0; s < 3; ++s)
      word += syllables[random.Below(syllables.size())];
    pairs.push_back({word, "d"});
  }
  return pairs;
}

TEST(TableBudgetTest, ATableIsChargedFromItsFirstHeadwordToItsLastReader) {
  const MadeDictionary made(LargePairs(20000), 0);
  const Dictionary& dictionary = made.Get();
  std::size_t size = 0;
  {
    TableBudget::Shelf unbounded(SIZE_MAX);
    auto built = BuildHeadwordTable(dictionary, Encoding::Utf8, true, 1, unbounded, {});
    ASSERT_TRUE(built.Ok() && built.Value().table);
    const HeadwordTable& table = *built.Value().table;
    // Unkept, being made: charged all the same, the pages written and no more.
    size = table.Bytes();
    EXPECT_EQ(unbounded.used.load(), size);
    const HeadwordLines& lines = table.parts.at(0);
    const std::size_t written =
        lines.text.size() + 4 * (lines.starts.size() + lines.skipped.size());
    EXPECT_GE(size, written + table.heap.Bytes());
    EXPECT_LE(size, written + table.heap.Bytes() + 3 * 4096);
    EXPECT_EQ(table.heap.Bytes(), table.HeapBytes());
  }
  // Room for one table and a half: one read after it was dropped keeps the next from being made.
  TableBudget::Shelf shelf(size + size / 2);
  const char first = 0, second = 0;
  auto made1 = BuildHeadwordTable(dictionary, Encoding::Utf8, true, 1, shelf, {});
  ASSERT_TRUE(made1.Ok() && made1.Value().table);
  shelf.Keep(&first, std::make_shared<const HeadwordTable>(std::move(*made1.Value().table)), size);
  auto reading = shelf.Find(&first);
  auto refused = BuildHeadwordTable(dictionary, Encoding::Utf8, true, 1, shelf, {});
  ASSERT_TRUE(refused.Ok());
  EXPECT_FALSE(refused.Value().table);
  EXPECT_TRUE(refused.Value().noRoom);
  EXPECT_EQ(shelf.used.load(), size);  // what the refused one had made is given back
  EXPECT_TRUE(shelf.Holds(&first));
  reading.reset();  // the scan ends: the next one drops it to make room
  auto made2 = BuildHeadwordTable(dictionary, Encoding::Utf8, true, 1, shelf, {});
  ASSERT_TRUE(made2.Ok() && made2.Value().table);
  EXPECT_FALSE(shelf.Holds(&first));
  EXPECT_EQ(shelf.dropped, 1u);
  EXPECT_EQ(shelf.used.load(), size);
  shelf.Keep(&second, std::make_shared<const HeadwordTable>(std::move(*made2.Value().table)), size);
  shelf.Forget(&second);
  EXPECT_EQ(shelf.used.load(), 0u);
}

// A line's entry is its number plus the entries without a line before it (copies, the
// information entry): hits over tables made in one part and in four name the entries a scan
// without a table names.
TEST(TableBudgetTest, LinesNameTheirEntriesPastCopiesAndTheInformationEntry) {
  Pairs pairs = {{std::string(INFORMATION_HEADWORD), "The information in full."}};
  const Pairs words = LargePairs(9000);
  for (std::size_t i = 0; i < words.size(); ++i) {
    pairs.push_back(words[i]);
    for (std::size_t copy = 0; copy < i % 7 / 5; ++copy)  // a homograph every few words
      pairs.push_back({words[i].first, "again"});
  }
  const MadeDictionary made(pairs, 0);
  auto none = std::make_shared<TableBudget>(1);  // no table fits
  const Searcher without(made.Get(), 1, none), one(made.Get()), four(made.Get(), 4);
  auto entries = [](const Result<std::vector<HeadwordHit>>& hits) {
    std::vector<std::tuple<std::uint32_t, std::string, std::vector<std::uint32_t>>> listed;
    for (const HeadwordHit& hit : hits.Value()) {
      std::vector<std::uint32_t> matches;
      for (const Match& match : hit.entries)
        matches.push_back(match.index * 16 + match.copy);
      listed.emplace_back(hit.index, hit.headword, matches);
    }
    return listed;
  };
  for (const auto& [strategy, pattern] : SCANS) {
    const auto expected = entries(without.Match(strategy, pattern, 0));
    ASSERT_FALSE(expected.empty()) << pattern;
    EXPECT_EQ(entries(one.Match(strategy, pattern, 0)), expected) << pattern;
    EXPECT_EQ(entries(four.Match(strategy, pattern, 0)), expected) << pattern;
  }
  EXPECT_EQ(none->Kept(), 0u);
}

// Threads scanning many Searchers at once, in a child whose address space may grow by the
// budget and half a table: the tables being made count, so none is made past the budget (the
// scans without room read every headword), and the answers are the model's. (Counted once made,
// four tables made at once took twice the budget, and the child ended on std::bad_alloc.)
TEST(TableBudgetTest, ScansAtOnceStayWithinTheBudgetInALimitedAddressSpace) {
  if (!quillory::testing::ADDRESS_SPACE_CAN_BE_LIMITED)
    GTEST_SKIP() << "the sanitizers reserve the address space";
  const MadeDictionary made(LargePairs(40000), 0);
  const ModelDictionary model = ReadModel(made.Get());
  const std::string pattern = "w1234";  // a few hits: the memory is the tables
  const auto expected = ModelMatch(model, Strategy::Substring, pattern);
  std::size_t size = 0;
  {
    auto unbounded = std::make_shared<TableBudget>(SIZE_MAX);
    const Searcher measured(made.Get(), 1, unbounded);
    ASSERT_EQ(Names(measured.Match(Strategy::Substring, pattern, 0)), expected);
    size = unbounded->Used();
  }
  constexpr std::size_t THREADS = 4;
  auto budget = std::make_shared<TableBudget>(2 * size);
  std::vector<Searcher> searchers;
  for (std::size_t i = 0; i < 3 * THREADS; ++i)
    searchers.emplace_back(made.Get(), 1, budget);
  std::barrier start(THREADS + 1);
  std::vector<std::thread> threads;
  std::vector<int> wrong(THREADS, 0);
  const auto result = quillory::testing::RunWithLimitedMemory(
      2 * size + size / 2,
      [&] {
        mallopt(M_ARENA_MAX, 1);  // one heap: what the threads take is what they use
        for (std::size_t t = 0; t < THREADS; ++t) {
          threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t i = t; i < searchers.size(); i += THREADS)
              wrong[t] += Names(searchers[i].Match(Strategy::Substring, pattern, 0)) != expected;
          });
        }
      },
      [&](std::ostream& errors) {
        start.arrive_and_wait();
        for (std::thread& thread : threads)
          thread.join();
        int failed = 0;
        for (std::size_t t = 0; t < THREADS; ++t)
          failed += wrong[t];
        errors << failed << " answers differ; budget used " << budget->Used() << " of "
               << budget->Bytes() << ", " << budget->Kept() << " tables kept";
        return failed == 0 && budget->Used() <= budget->Bytes() && budget->Kept() > 0 ? 0 : 1;
      });
  EXPECT_EQ(result.status, 0) << result.errors;
}

}  // namespace
}  // namespace quillory::search::testing
