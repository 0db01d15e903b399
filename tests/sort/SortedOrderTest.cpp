/*
 * Compares SortRecords with std::stable_sort under the HeadwordLess predicate, on fixed, generated
 * and highly repetitive keys. MakeRecords lays the keys out as records in one byte array, with an
 * item for each. SortRecords then orders the items, and ExpectSortedLikeTheModel checks the key
 * sequence, the offsets, which show whether equal keys kept their source order, and the returned
 * runs of equal keys. Each test runs with case respected and with case ignored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format/HeadwordOrder.h"
#include "sort/LargeBlock.h"
#include "sort/RecordKeys.h"
#include "sort/SortedOrder.h"
#include "support/OrderModel.h"

namespace quillory {
namespace {

// Records of `keys` with one-byte definitions, in this order, and their items.
struct Records {
  std::vector<std::uint8_t> bytes;
  std::vector<SortItem> items;
};

Records MakeRecords(const std::vector<std::string>& keys, bool ignoreCase) {
  Records records;
  for (const std::string& key : keys) {
    // The prefix stays 0 for now. The offset is the array's size before the key is added, so
    // offsets rise in source order, which the check for stable order relies on.
    records.items.push_back({0, static_cast<std::uint32_t>(records.bytes.size())});
    records.bytes.insert(records.bytes.end(), key.begin(), key.end());
    records.bytes.insert(records.bytes.end(), {0x00, 'd', 0xFF});
  }
  records.bytes.resize(records.bytes.size() + LargeBlock::SLACK_BYTES);
  // Prefixes are filled in a second pass, once the slack stands behind the last record and the
  // array no longer grows. They must be made with the same case rule that SortRecords is given, or
  // cached bytes and full keys would disagree.
  for (SortItem& item : records.items) {
    const std::uint8_t* key = records.bytes.data() + item.offset;
    item.prefix = ignoreCase ? KeyWord32<true>(key) : KeyWord32<false>(key);
  }
  return records;
}

std::string KeyOf(const Records& records, const SortItem& item) {
  // The key ends at the record's 0x00, so test keys must not contain that byte.
  return reinterpret_cast<const char*>(records.bytes.data() + item.offset);
}

// Sorts `keys` and checks the order, the source order within copies and the runs of copies
// against a stable sort with the predicate.
void ExpectSortedLikeTheModel(const std::vector<std::string>& keys, bool ignoreCase,
                              const std::string& name) {
  Records records = MakeRecords(keys, ignoreCase);
  const std::vector<SameKeys> same = SortRecords(records.items, records.bytes.data(), ignoreCase);

  std::vector<std::size_t> model(keys.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    model[i] = i;
  }
  const testing::HeadwordLess less{ignoreCase};
  // Sorts indices instead of keys, so that equal keys keep rising indices and the expected source
  // position of each copy is known.
  std::stable_sort(model.begin(), model.end(),
                   [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> modelRuns;
  for (std::size_t first = 0; first < model.size();) {
    std::size_t end = first + 1;
    // In sorted order a later key is never less than the first of the run, so one comparison is
    // enough to tell equivalence.
    while (end < model.size() && !less(keys[model[first]], keys[model[end]])) {
      ++end;
    }
    // Runs are half-open and a key without copies makes none: three equal keys at the front give
    // the pair 0, 3.
    if (end - first >= 2) {
      modelRuns.emplace_back(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end));
    }
    first = end;
  }
  std::vector<std::string> sortedKeys;
  std::vector<std::string> modelKeys;
  std::vector<std::uint32_t> sortedOffsets;
  std::vector<std::uint32_t> expectedOffsets;
  std::uint32_t offset = 0;
  std::vector<std::uint32_t> offsetOf(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    offsetOf[i] = offset;
    // The 3 covers 0x00, the one-byte definition and 0xFF. Keys "a", "a " and "a\t" therefore
    // start at 0, 4 and 9.
    offset += static_cast<std::uint32_t>(keys[i].size() + 3);
  }
  for (std::size_t i = 0; i < model.size(); ++i) {
    sortedKeys.push_back(KeyOf(records, records.items[i]));
    sortedOffsets.push_back(records.items[i].offset);
    modelKeys.push_back(keys[model[i]]);
    expectedOffsets.push_back(offsetOf[model[i]]);
  }
  ASSERT_EQ(sortedKeys, modelKeys) << name;
  // Identical copies look the same in the key comparison above; only their offsets show whether
  // two of them were swapped.
  ASSERT_EQ(sortedOffsets, expectedOffsets) << name << ": copies not in source order";
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const SameKeys& run : same) {
    runs.emplace_back(run.begin, run.end);
  }
  // The runs are put in order before comparing, so SortRecords may return them in whatever order
  // it finds them.
  std::sort(runs.begin(), runs.end());
  ASSERT_EQ(runs, modelRuns) << name;
}

TEST(SortedOrder, ShortKeysPrefixesAndSpacesOrderAsThePredicate) {
  const std::vector<std::string> keys = {
      "a",        "a ",        "a\t",          "ab",        "abcdefg",   "abcdefg ",
      "abcdefgh", "abcdefgh ", "abcdefgh\x01", "abcdefghi", "B",         "\xC3\xA9",
      "\xFF\xFE", "abcdefgz",  "\x01",         "_",         "abcdefgH!", "ABCDEFGHIJ",
      "abc",      "abcd",      "abcde",        "Abcd",      "ABCD",      "abcd"};
  for (const bool ignoreCase : {false, true}) {
    ExpectSortedLikeTheModel(keys, ignoreCase, ignoreCase ? "-i" : "");
  }
}

TEST(SortedOrder, AgreesWithTheStableSortOnGeneratedKeys) {
  std::mt19937 random(17);
  // Long shared prefixes, so that cached bytes tie and whole groups share four, eight and
  // more bytes; lengths on both sides of four and eight; case pairs, tabs, spaces, bytes from
  // 0x80 up; and copies, some hundreds of one key. Sizes on both sides of the small-group
  // sort.
  const std::vector<std::string> starts = {"",
                                           "abcdefgh",
                                           "ABCDEFGH",
                                           "abcdefg",
                                           "abcdefghijklmnop",
                                           "abc",
                                           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                                           "w"};
  const std::string tail = "aAbB \t\x7F\x80\xFF[";
  for (const bool ignoreCase : {false, true}) {
    for (const std::size_t count :
         {std::size_t{5}, std::size_t{40}, std::size_t{3000}, std::size_t{40000}}) {
      std::vector<std::string> keys;
      while (keys.size() < count) {
        if (!keys.empty() && random() % 8 == 0) {
          keys.push_back(keys[random() % keys.size()]);  // a copy
          continue;
        }
        std::string key = starts[random() % starts.size()];
        for (std::size_t n = random() % 14; n != 0; --n) {
          key += tail[random() % tail.size()];
        }
        // The empty start with no tail bytes would give an empty key; it is left out, and the loop
        // draws again until the count is reached.
        if (!key.empty()) {
          keys.push_back(key);
        }
      }
      ExpectSortedLikeTheModel(keys, ignoreCase,
                               std::to_string(count) + " keys" + (ignoreCase ? " (-i)" : ""));
    }
  }
}

TEST(SortedOrder, ManyCopiesAndLongSharedPrefixes) {
  std::vector<std::string> keys;
  const std::string stem(300, 'q');
  // Respecting case, "Word" and "word" make two runs of 1000; ignoring it, one run of 2000. The
  // 700 stem keys differ only after 300 equal bytes, and each occurs two or three times.
  for (int i = 0; i < 2000; ++i) {
    keys.push_back(i % 2 == 0 ? "Word" : "word");
    keys.push_back(stem + std::to_string(i % 700));
  }
  for (const bool ignoreCase : {false, true}) {
    ExpectSortedLikeTheModel(keys, ignoreCase, ignoreCase ? "-i" : "");
  }
}

}  // namespace
}  // namespace quillory
