#include "sort/TakenKeys.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "format/HeadwordOrder.h"

namespace quillory {
namespace {

// Hashes that agree with SameHeadword but tell few keys apart, so that probes run through long
// chains of other keys and every match is decided by the key comparison.
std::uint64_t OneHash(std::string_view) { return 42; }
std::uint64_t LengthHash(std::string_view key) { return key.size() * 0x9E3779B97F4A7C15; }

struct HashCase {
  const char* name;
  KeyHash caseSensitive;
  KeyHash ignoreCase;
};

const HashCase kHashes[] = {{"real", HashKey, HashFoldedKey},
                            {"one value", OneHash, OneHash},
                            {"length only", LengthHash, LengthHash}};

// Each headword made unique both by TakenKeys and by the rule as written: append a space
// while an ordered set with the predicate holds an equivalent key.
void ExpectSameKeys(const std::vector<std::string>& headwords, bool ignoreCase,
                    const HashCase& hash) {
  EntryStore store;
  TakenKeys taken(store, ignoreCase, ignoreCase ? hash.ignoreCase : hash.caseSensitive);
  std::set<std::string, HeadwordLess> model(ChooseHeadwordLess(ignoreCase));
  for (std::size_t i = 0; i < headwords.size(); ++i) {
    std::string expected = headwords[i];
    while (model.contains(expected)) {
      expected += ' ';
    }
    model.insert(expected);
    std::string key = headwords[i];
    const TakenKeys::FreeKey found = taken.MakeFree(key);
    ASSERT_EQ(key, expected) << "headword " << i << " '" << headwords[i] << "', hash "
                             << hash.name << (ignoreCase ? " (-i)" : "");
    ASSERT_EQ(found.spaces, key.size() - headwords[i].size());
    taken.Take(store.Add(key, "d"), found);
  }
}

TEST(TakenKeys, CopiesAndPreSpacedVariantsGetTheFewestFreeSpaces) {
  const std::vector<std::vector<std::string>> cases = {
      {"bank", "bank", "bank"},
      {"a", "a ", "a"},
      {"a ", "a", "a", "a  ", "a", "a "},
      {"Bank", "bank", "BANK", "bank "},
      {"w  ", "w", "W", "w ", "W  ", "w", "w"},
      {"x", "x\t", "x", "x\t", "x \t"},
  };
  for (const HashCase& hash : kHashes) {
    for (const std::vector<std::string>& headwords : cases) {
      for (const bool ignoreCase : {false, true}) {
        ExpectSameKeys(headwords, ignoreCase, hash);
      }
    }
  }
}

TEST(TakenKeys, AgreesWithTheOrderedSetOnGeneratedHeadwords) {
  std::mt19937 random(5);
  // Few stems and many spaced and case variants: long runs of copies, hints made and
  // overtaken by pre-spaced keys, and tables grown several times over.
  const std::vector<std::string> stems = {"w",        "W",        "wW",      "abcdefghijk",
                                          "ABCDEFGHIJK", "abcdefgh", "\xC3\xA9", "\xC3\x89",
                                          "t\tab",    "q"};
  for (const HashCase& hash : kHashes) {
    for (const bool ignoreCase : {false, true}) {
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

}  // namespace
}  // namespace quillory
