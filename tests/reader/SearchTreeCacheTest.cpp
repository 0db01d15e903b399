// The cache of the top levels of whole-dictionary searches: its comparison against the
// ordering itself, searches through it against a sorted model under both orderings (headwords
// around the length it holds, and more entries than it has nodes), and damaged files answered
// exactly as without it (the pread path, which has no cache), on the first visit and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "format/DictionaryFormat.h"
#include "format/HeadwordOrder.h"
#include "reader/ParsedFile.h"
#include "reader/SearchTreeCache.h"
#include "reader/support/EveryAccess.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TestDictionary.h"
#include "support/OrderModel.h"

namespace quillory::reader {
namespace {

using testing::Access;
using testing::Bytes;

// Texts over case pairs and a high byte, mostly near the length a node holds.
std::string DrawText(std::mt19937& random, std::size_t minLength) {
  static constexpr std::string_view LETTERS = "aAbB\xE4";
  std::uniform_int_distribution<std::size_t> length(minLength, HEADWORD_START_BYTES + 3);
  std::uniform_int_distribution<std::size_t> pick(0, LETTERS.size() - 1);
  std::string text(length(random), 'a');
  for (char& c : text) {
    // Mostly 'a', so long texts often share their first bytes.
    c = random() % 3 == 0 ? LETTERS[pick(random)] : 'a';
  }
  return text;
}

// Headwords often sharing a start shorter, as long as or longer than a node holds, so many
// probes must be handed back to the entry; few repeat, so homographs stay few.
std::string DrawHeadword(std::mt19937& random) {
  static constexpr std::string_view STEMS[] = {
      "", "aaaaaaaaaa", "AbAbAbAbAbAbA", "aaaaaaaaaaaaaa", "AbAbAbAbAbAbAbAb", "aaaaaaaaaaaaaaaaa"};
  static constexpr std::string_view LETTERS = "aAbBc\xE4";
  std::string headword(STEMS[random() % std::size(STEMS)]);
  for (std::size_t n = 3 + random() % 5; n != 0; --n)
    headword += LETTERS[random() % LETTERS.size()];
  return headword;
}

// A node's contents made by the plain rules: the first bytes, folded under ignoreCase. The
// bytes past them hold something other than zero, which no comparison may look at.
HeadwordStart StartOf(const std::string& headword, bool ignoreCase) {
  HeadwordStart start{};
  std::fill(std::begin(start.bytes), std::end(start.bytes), '\xE4');
  const std::string key = testing::OrderKey(headword, ignoreCase);
  start.length = static_cast<std::uint8_t>(std::min(key.size(), HEADWORD_START_BYTES));
  std::copy_n(key.begin(), start.length, start.bytes);
  start.complete = key.size() <= HEADWORD_START_BYTES;
  return start;
}

TEST(HeadwordStarts, CompareAsTheOrderingDoesOrSayTheyCannot) {
  for (const bool ignoreCase : {false, true}) {
    std::mt19937 random(ignoreCase ? 7 : 3);
    std::size_t undecided = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::string headword = i % 3 == 0 ? DrawText(random, 1) : DrawHeadword(random);
      const std::string key = i % 2 == 0 ? DrawText(random, 0) : DrawHeadword(random);
      KeyComparison result;
      const bool decided =
          CompareStart(StartOf(headword, ignoreCase), KeyStart(key, ignoreCase), result);
      const auto holds = [&](const std::string& text) {
        return testing::OrderKey(text.substr(0, HEADWORD_START_BYTES), ignoreCase);
      };
      if (!decided) {
        ++undecided;
        EXPECT_TRUE(headword.size() > HEADWORD_START_BYTES && key.size() > HEADWORD_START_BYTES &&
                    holds(headword) == holds(key))
            << headword << " / " << key;
        continue;
      }
      const int order = CompareHeadwords(headword, key, ignoreCase);
      EXPECT_EQ(result.order, order) << headword << " / " << key << ", " << ignoreCase;
      EXPECT_EQ(result.startsWithKey, quillory::testing::StartsWithUnder(headword, key, ignoreCase))
          << headword << " / " << key << ", " << ignoreCase;
    }
    EXPECT_GT(undecided, 0u);  // the generator reaches the case the cache must hand back
  }
}

// What a lookup answers, as text, so two ways of answering compare whole.
template <class T>
std::string Answer(const Result<T>& result, auto&& describe) {
  return result.Ok() ? describe(result.Value()) : "error: " + result.Error().Describe();
}

std::string Answers(const quillory::Dictionary& dictionary, const std::string& query) {
  std::string all = Answer(dictionary.LowerBound(query),
                           [](std::uint32_t index) { return std::to_string(index); });
  all += " | " + Answer(dictionary.Find(query), [](const std::vector<Match>& matches) {
           std::string text;
           for (const Match& match : matches)
             text += std::to_string(match.index) + "/" + std::to_string(match.copy) + " ";
           return text;
         });
  all += " | " + Answer(dictionary.FindPrefix(query), [](const IndexRange& range) {
           return std::to_string(range.begin) + ".." + std::to_string(range.end);
         });
  return all;
}

// The same answers from the sorted entries' ordering keys.
std::string ModelAnswers(const std::vector<std::string>& keys, const std::string& query,
                         bool ignoreCase) {
  const std::string key = testing::OrderKey(query, ignoreCase);
  const auto lower = std::lower_bound(keys.begin(), keys.end(), key);
  std::string all = std::to_string(lower - keys.begin()) + " | ";
  std::string copy = key;
  for (std::uint32_t k = 0;; ++k, copy += ' ') {
    const auto at = std::lower_bound(keys.begin(), keys.end(), copy);
    if (at == keys.end() || *at != copy)
      break;
    all += std::to_string(at - keys.begin()) + "/" + std::to_string(k) + " ";
  }
  auto end = lower;
  while (end != keys.end() && end->starts_with(key))
    ++end;
  return all + " | " + std::to_string(lower - keys.begin()) + ".." +
         std::to_string(end - keys.begin());
}

struct Case {
  const char* name;
  bool ignoreCase;
  std::size_t entries;
  testing::TreeShape shape = testing::TreeShape::Huffman;
};

// More entries than the cache has nodes, so searches also go on below its levels.
constexpr std::size_t PAST_THE_CACHE = (std::size_t{1} << SearchTreeCache::MAX_LEVELS) + 3000;

constexpr Case CASES[] = {
    {"CaseSensitive", false, 400},
    {"IgnoreCase", true, 400},
    {"LongCodes", true, 400, testing::TreeShape::Chain},
    {"CaseSensitivePastTheCache", false, PAST_THE_CACHE},
    {"IgnoreCasePastTheCache", true, PAST_THE_CACHE},
};

class CachedSearch : public ::testing::TestWithParam<Case> {};

TEST_P(CachedSearch, AnswersAsTheSortedModelOnFirstVisitAndAfter) {
  const Case& c = GetParam();
  std::mt19937 random(static_cast<std::uint32_t>(c.entries) + c.ignoreCase);
  std::vector<Entry> source;
  while (source.size() < c.entries)
    source.push_back({DrawHeadword(random), "d"});
  testing::DictionaryPlan plan;
  plan.flags = c.ignoreCase ? FLAG_IGNORE_CASE : 0;
  plan.shape = c.shape;
  plan.entries = testing::CompilerOrder(source, c.ignoreCase);
  const Bytes file = testing::BuildDictionary(plan);
  std::vector<std::string> keys;
  for (const Entry& entry : plan.entries)
    keys.push_back(testing::OrderKey(entry.headword, c.ignoreCase));

  std::vector<std::string> queries;
  for (int i = 0; i < 300; ++i)
    queries.push_back(i % 2 == 0 ? DrawText(random, 0) : source[random() % source.size()].headword);
  const testing::EveryAccess dictionary(file);
  for (const Access access : {Access::InPlace, Access::Mapped}) {
    auto opened = dictionary.Open(access);
    ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
    for (int round = 0; round < 2; ++round) {  // fills the nodes, then answers from them
      for (const std::string& query : queries) {
        ASSERT_EQ(Answers(opened.Value(), query), ModelAnswers(keys, query, c.ignoreCase))
            << "'" << query << "', " << testing::AccessName(access) << ", round " << round;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, CachedSearch, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The const members of one quillory::Dictionary may be called from several threads at once: threads
// that search a fresh dictionary together fill the same cache nodes (and build the decoding
// table on first use) while they answer, and every answer is still the model's.
TEST(CachedSearchThreads, FillingTheCacheTogetherAnswerAsTheModel) {
  std::mt19937 random(31);
  std::vector<Entry> source;
  while (source.size() < 3000)
    source.push_back({DrawHeadword(random), "d"});
  testing::DictionaryPlan plan;
  plan.entries = testing::CompilerOrder(source, false);
  const Bytes file = testing::BuildDictionary(plan);
  std::vector<std::string> keys;
  for (const Entry& entry : plan.entries)
    keys.push_back(testing::OrderKey(entry.headword, false));
  std::vector<std::string> queries;
  for (int i = 0; i < 400; ++i)
    queries.push_back(i % 2 == 0 ? DrawText(random, 0) : source[random() % source.size()].headword);
  std::vector<std::string> expected;
  for (const std::string& query : queries)
    expected.push_back(ModelAnswers(keys, query, false));

  auto opened = quillory::Dictionary::FromBytes(file);
  ASSERT_TRUE(opened.Ok());
  const quillory::Dictionary& dictionary = opened.Value();
  constexpr int THREADS = 4;
  std::vector<int> wrong(THREADS, 0);
  std::vector<std::uint32_t> visited(THREADS, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t q = 0; q < queries.size(); ++q) {
        // Each thread in its own order, so they meet on different nodes at once.
        const std::size_t i = (q * (2 * t + 1)) % queries.size();
        wrong[t] += Answers(dictionary, queries[i]) != expected[i];
      }
      auto all =
          dictionary.ForEach(dictionary.All(), [&](std::uint32_t index, const EntryView& entry) {
            wrong[t] += entry.headword != plan.entries[index].headword;
            return true;
          });
      visited[t] = all.Ok() ? all.Value() : 0;
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < THREADS; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(visited[t], plan.entries.size()) << "thread " << t;
  }
}

// Every bit of the offset table and the entries flipped in turn: the in-memory answers, through
// the cache, equal those read with pread, which never use it, including each error's message
// and position; asked twice, so damage met while filling a node is not kept as good data.
TEST(CachedSearchDamage, FlippedBitsAreAnsweredAsWithoutTheCache) {
  for (const bool ignoreCase : {false, true}) {
    SCOPED_TRACE(ignoreCase ? "ignore case" : "case-sensitive");
    std::mt19937 random(ignoreCase ? 21 : 12);
    std::vector<Entry> source;
    while (source.size() < 12)
      source.push_back({DrawHeadword(random), "dd"});
    testing::DictionaryPlan plan;
    plan.flags = ignoreCase ? FLAG_IGNORE_CASE : 0;
    plan.entries = testing::CompilerOrder(source, ignoreCase);
    const Bytes good = testing::BuildDictionary(plan);
    std::vector<std::string> queries = {"", "a", "A", "b", "\xFF"};
    for (int i = 0; i < 6; ++i)
      queries.push_back(source[random() % source.size()].headword);

    // The header, texts and tree are checked at opening alike whatever the access.
    const auto parsed = ParseFile(good);
    ASSERT_TRUE(parsed.Ok());
    for (std::size_t position = parsed.Value().OffsetTableStart(); position < good.size();
         ++position) {
      for (int bit = 0; bit < 8; ++bit) {
        Bytes damaged = good;
        damaged[position] ^= static_cast<std::uint8_t>(1 << bit);
        const testing::EveryAccess dictionary(damaged);
        auto cached = dictionary.Open(Access::InPlace);
        auto plain = dictionary.Open(Access::Pread);
        ASSERT_EQ(cached.Ok(), plain.Ok()) << position << ":" << bit;
        if (!cached.Ok())
          continue;
        for (int round = 0; round < 2; ++round) {
          for (const std::string& query : queries) {
            ASSERT_EQ(Answers(cached.Value(), query), Answers(plain.Value(), query))
                << "'" << query << "', bit " << bit << " of byte " << position << ", round "
                << round;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillory::reader
