/*
 * Checks MakeKeysUnique, which gives repeated headwords trailing spaces until no two keys are
 * equal, against an ordered map. SortedUniqueEntries builds records, sorts them with SortRecords,
 * hands the items, the runs of same keys and the offsets of space-ended keys to MakeKeysUnique,
 * and reads the entries back. ModelEntries applies the rule one headword at a time. Both use the
 * source index as the definition, so comparing entries also shows which copy got which key. Weak
 * hashes must lead to the same result as the real ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "format/HeadwordOrder.h"
#include "sort/LargeBlock.h"
#include "sort/RecordKeys.h"
#include "sort/SpacedCopies.h"
#include "support/OrderModel.h"

namespace quillory {
namespace {

// Hashes that agree with SameHeadword but tell few keys apart, so that probes run through long
// chains of other keys and every match is decided by the key comparison.
std::uint64_t OneHash(std::string_view) {
  return 42;
}
std::uint64_t LengthHash(std::string_view key) {
  // Keys of equal length collide, while adding a space changes the hash. Case variants have the
  // same length, so they still hash alike, as a hash used with -i must ensure.
  return key.size() * 0x9E3779B97F4A7C15;
}

struct HashCase {
  const char* name;
  KeyHash caseSensitive;
  KeyHash ignoreCase;
};

const HashCase HASHES[] = {{"real", HashKey, HashFoldedKey},
                           {"one value", OneHash, OneHash},
                           {"length only", LengthHash, LengthHash}};

using KeyedEntries = std::vector<std::pair<std::string, std::string>>;

// The entries in order after the rule as written: a space is appended while an ordered map
// with the predicate holds an equivalent key.
KeyedEntries ModelEntries(const std::vector<std::string>& headwords, bool ignoreCase) {
  std::map<std::string, std::string, testing::HeadwordLess> model(
      testing::HeadwordLess{ignoreCase});
  for (std::size_t i = 0; i < headwords.size(); ++i) {
    std::string key = headwords[i];
    // Headwords are taken in source order, so an earlier one keeps the shorter key. For "a", "a ",
    // "a" the third finds "a" and "a " taken and becomes "a" with two spaces.
    while (model.contains(key)) {
      key += ' ';
    }
    model.emplace(key, std::to_string(i));
  }
  return {model.begin(), model.end()};
}

struct Unique {
  KeyedEntries entries;
  UniqueKeys keys;
};

// The entries in order after sorting their records and MakeKeysUnique, keys with their spaces.
Unique SortedUniqueEntries(const std::vector<std::string>& headwords, bool ignoreCase, KeyHash hash,
                           std::uint64_t room = std::uint64_t{1} << 31) {
  std::vector<std::uint8_t> bytes;
  std::vector<SortItem> items;
  std::vector<std::uint32_t> spaceEnded;
  for (std::size_t i = 0; i < headwords.size(); ++i) {
    const auto offset = static_cast<std::uint32_t>(bytes.size());
    items.push_back({0, offset});
    // Keys that already end in a space can occupy a spaced form that a copy would otherwise get,
    // so their offsets are collected for MakeKeysUnique. Headwords must not be empty, since back()
    // is called on each.
    if (headwords[i].back() == ' ') {
      spaceEnded.push_back(offset);
    }
    const std::string record = headwords[i] + '\0' + std::to_string(i) + '\xFF';
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.resize(bytes.size() + LargeBlock::SLACK_BYTES);
  for (SortItem& item : items) {
    item.prefix = ignoreCase ? KeyWord32<true>(bytes.data() + item.offset)
                             : KeyWord32<false>(bytes.data() + item.offset);
  }
  const std::vector<SameKeys> same = SortRecords(items, bytes.data(), ignoreCase);
  // Needs the sorted items and their runs, so it must follow SortRecords. A key with added spaces
  // can belong in another place than its bare copy, and the loop below expects the items in their
  // final order.
  Unique result{{}, MakeKeysUnique(items, same, spaceEnded, bytes.data(), ignoreCase, room, hash)};
  // Walked once alongside the items, so the positions in added must rise. An entry out of order
  // would never be matched and would leave this iterator short of the end, which the check after
  // the loop reports.
  auto added = result.keys.added.begin();
  for (std::size_t position = 0; position < items.size(); ++position) {
    const char* record = reinterpret_cast<const char*>(bytes.data() + items[position].offset);
    std::string key = record;
    if (added != result.keys.added.end() && added->position == position) {
      key.append(added->spaces, ' ');
      ++added;
    }
    const std::string definition(record + std::strlen(record) + 1);
    result.entries.emplace_back(key, definition.substr(0, definition.find('\xFF')));
  }
  EXPECT_TRUE(added == result.keys.added.end()) << "spaces for positions out of order";
  return result;
}

void ExpectSameKeys(const std::vector<std::string>& headwords, bool ignoreCase,
                    const HashCase& hash) {
  const Unique unique =
      SortedUniqueEntries(headwords, ignoreCase, ignoreCase ? hash.ignoreCase : hash.caseSensitive);
  const KeyedEntries model = ModelEntries(headwords, ignoreCase);
  ASSERT_TRUE(unique.keys.fits);
  ASSERT_TRUE(unique.entries == model) << "hash " << hash.name << (ignoreCase ? " (-i)" : "")
                                       << ", first headword '" << headwords[0] << "'";
  std::uint64_t addedSpaces = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    // The definition is the source index, which leads back to the headword as given. Only spaces
    // beyond its own count: "a" stored with two spaces adds 2, while "a " stored unchanged adds 0.
    addedSpaces += model[i].first.size() - headwords[std::stoul(model[i].second)].size();
  }
  EXPECT_EQ(unique.keys.addedBytes, addedSpaces);
}

TEST(SpacedCopies, CopiesAndPreSpacedVariantsGetTheFewestFreeSpaces) {
  // In the fourth case, ignoring case, "Bank" stays, "bank" gets one space and "BANK" two. The
  // given "bank " then finds both forms taken and needs two more, so 5 bytes are added in all.
  // Respecting case, none are.
  const std::vector<std::vector<std::string>> cases = {
      {"bank", "bank", "bank"},
      {"a", "a ", "a"},
      {"a ", "a", "a", "a  ", "a", "a "},
      {"Bank", "bank", "BANK", "bank "},
      {"w  ", "w", "W", "w ", "W  ", "w", "w"},
      {"x", "x\t", "x", "x\t", "x \t"},
      {"bank", "bank", "bank\tx", "bank x", "bank  ", "bank"},
      {"no", "copies", "at all "},
      {"a ", "b ", "a", "b", "a", "b", "a  "},
  };
  for (const HashCase& hash : HASHES) {
    for (const std::vector<std::string>& headwords : cases) {
      for (const bool ignoreCase : {false, true}) {
        ExpectSameKeys(headwords, ignoreCase, hash);
      }
    }
  }
}

TEST(SpacedCopies, AgreesWithTheOrderedMapOnGeneratedHeadwords) {
  std::mt19937 random(5);
  // Few stems and many spaced and case variants: long runs of copies, hints made and
  // overtaken by pre-spaced keys, and tables grown several times over.
  const std::vector<std::string> stems = {"w",           "W",        "wW",       "abcdefghijk",
                                          "ABCDEFGHIJK", "abcdefgh", "\xC3\xA9", "\xC3\x89",
                                          "t\tab",       "q"};
  for (const HashCase& hash : HASHES) {
    for (const bool ignoreCase : {false, true}) {
      // Fewer headwords for the weak hashes, because their probes have to pass many other keys and
      // the cost grows much faster with the count.
      std::vector<std::string> headwords(hash.caseSensitive == HashKey ? 2000 : 400);
      for (std::string& headword : headwords) {
        headword = stems[random() % stems.size()];
        if (random() % 3 == 0) {
          headword.append(random() % 6, ' ');
        }
      }
      ExpectSameKeys(headwords, ignoreCase, hash);
    }
  }
}

TEST(SpacedCopies, ManyCopiesCostLinearTimeAndStopAtTheRoom) {
  // 20000 copies of one headword need 0 + 1 + ... + 19999 spaces.
  const std::vector<std::string> copies(20000, "copy");
  const std::uint64_t needed = std::uint64_t{19999} * 20000 / 2;
  const Unique unique = SortedUniqueEntries(copies, false, HashKey);
  ASSERT_TRUE(unique.keys.fits);
  EXPECT_EQ(unique.keys.addedBytes, needed);
  // The last copy in source order needs the most spaces, one for each of the 19999 before it, and
  // sorts last.
  EXPECT_EQ(unique.entries.back().first, "copy" + std::string(19999, ' '));
  EXPECT_EQ(unique.entries.back().second, "19999");
  // The added bytes must stay below the room: a room of needed + 1 fits, while a room of exactly
  // needed is refused below.
  EXPECT_TRUE(SortedUniqueEntries(copies, true, HashFoldedKey, needed + 1).keys.fits);
  const Unique refused = SortedUniqueEntries(copies, false, HashKey, needed);
  EXPECT_FALSE(refused.keys.fits);
  // A refusal must leave no partial list of spaces behind.
  EXPECT_TRUE(refused.keys.added.empty());
}

}  // namespace
}  // namespace quillory
