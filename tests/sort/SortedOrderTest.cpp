#include "sort/SortedOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "format/HeadwordOrder.h"

namespace quillory {
namespace {

// The keys of `keys` stored in that order, read back in the order SortedOrder gives.
std::vector<std::string> SortedKeys(const std::vector<std::string>& keys, bool ignoreCase) {
  EntryStore store;
  for (const std::string& key : keys) {
    store.Add(key, "d");
  }
  std::vector<std::string> sorted;
  for (const std::uint32_t index : SortedOrder(store, ignoreCase)) {
    sorted.emplace_back(store.Key(index));
  }
  return sorted;
}

std::vector<std::string> ModelSorted(std::vector<std::string> keys, bool ignoreCase) {
  std::sort(keys.begin(), keys.end(), ChooseHeadwordLess(ignoreCase));
  return keys;
}

TEST(SortedOrder, ShortKeysPrefixesAndSpacesOrderAsThePredicate) {
  const std::vector<std::string> keys = {
      "a",         "a ",         "a\t",       "ab",        "abcdefg",   "abcdefg ",
      "abcdefgh",  "abcdefgh ",  "abcdefgh\x01", "abcdefghi", "B",         "\xC3\xA9",
      "\xFF\xFE",  "abcdefgz",   "\x01",      "_",         "abcdefgH!", "ABCDEFGHIJ"};
  EXPECT_EQ(SortedKeys(keys, false), ModelSorted(keys, false));
  EXPECT_EQ(SortedKeys(keys, true), ModelSorted(keys, true));
}

TEST(SortedOrder, AgreesWithTheSortedModelOnGeneratedKeys) {
  std::mt19937 random(17);
  // Long shared prefixes, so that most cached prefixes tie and the rest of the key decides;
  // lengths on both sides of eight bytes; case pairs, tabs, spaces and bytes from 0x80 up.
  const std::vector<std::string> starts = {"", "abcdefgh", "ABCDEFGH", "abcdefg", "abcdefghijklmnop",
                                           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"};
  const std::string tail = "aAbB \t\x7F\x80\xFF[";
  for (const bool ignoreCase : {false, true}) {
    for (int round = 0; round < 20; ++round) {
      std::set<std::string, HeadwordLess> unique(ChooseHeadwordLess(ignoreCase));
      while (unique.size() < 2000) {
        std::string key = starts[random() % starts.size()];
        for (std::size_t n = random() % 12; n != 0; --n) {
          key += tail[random() % tail.size()];
        }
        if (!key.empty()) {
          unique.insert(key);  // the sorter's keys are unique under its predicate
        }
      }
      std::vector<std::string> keys(unique.begin(), unique.end());
      std::shuffle(keys.begin(), keys.end(), random);
      ASSERT_EQ(SortedKeys(keys, ignoreCase), ModelSorted(keys, ignoreCase))
          << "round " << round << (ignoreCase ? " (-i)" : "");
    }
  }
}

}  // namespace
}  // namespace quillory
