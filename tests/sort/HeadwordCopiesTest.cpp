/*
 * Checks how a key is recognised as a copy of a headword, meaning the headword followed by nothing
 * but spaces, and how such copies are counted over a list. A key comes either as plain text or as
 * text with a separate number of appended spaces, and both forms must give the same kind of
 * answer: no value for a key that is no copy, zero for an exact one. The counting tests build on
 * that answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sort/HeadwordCopies.h"

namespace quillory {
namespace {

TEST(SpacesAfterHeadword, CountsTheSpacesOfACopyAndNothingElse) {
  struct Case {
    std::string key;
    std::string headword;
    bool ignoreCase;
    std::optional<std::size_t> spaces;
  };
  // With the stray byte the key is 4 + 300 + 1 + 299 = 604 bytes, as long as "bank" with all 600
  // spaces, so length alone cannot tell them apart.
  const std::string longRun(600, ' ');
  const std::vector<Case> cases = {
      {"bank", "bank", false, 0},
      {"bank   ", "bank", false, 3},
      {"bank  x", "bank", false, std::nullopt},
      {"bank\t", "bank", false, std::nullopt},
      {"ban", "bank", false, std::nullopt},
      {"Bank ", "bank", false, std::nullopt},
      {"Bank ", "bank", true, 1},
      {"bank" + longRun, "bank", false, 600},
      // A stray byte deep in a long run, past the first blocks compared.
      {"bank" + longRun.substr(0, 300) + "x" + longRun.substr(0, 299), "bank", false, std::nullopt},
      {"bank" + longRun + "x", "bank", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpacesAfterHeadword(c.key, c.headword, c.ignoreCase), c.spaces)
        << "'" << c.key.substr(0, 12) << "' (" << c.key.size() << " bytes) after '" << c.headword
        << "'" << (c.ignoreCase ? " (-i)" : "");
  }
}

// The headword may itself end in a space, which then uses up one of the key's: "bank" with 2
// appended spaces is "bank " plus 1, and with none it is too short to match.
TEST(SpacesAfterHeadword, CountsAppendedSpacesAsTheKeysOwn) {
  struct Case {
    SpacedKey key;
    std::string headword;
    std::optional<std::uint64_t> spaces;
  };
  const std::vector<Case> cases = {
      {{"bank", 3}, "bank", 3},
      {{"bank ", 2}, "bank", 3},
      {{"bank", 2}, "bank ", 1},
      {{"bank", 1}, "bank ", 0},
      {{"bank", 0}, "bank ", std::nullopt},
      {{"ban", 5}, "bank", std::nullopt},
      {{"bank\t", 1}, "bank", std::nullopt},
      {{"Bank", 4000000000}, "bank", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpacesAfterHeadword(c.key, c.headword, false), c.spaces)
        << "'" << c.key.key << "' and " << c.key.spaces << " spaces after '" << c.headword << "'";
  }
  // The same key is no copy in the table above, where case counts. Its number of spaces exceeds
  // 2147483647, so a signed 32-bit count would fail here.
  EXPECT_EQ(SpacesAfterHeadword(SpacedKey{"Bank", 4000000000}, "bank", true), 4000000000U);
}

// CountCopy over every key.
HeadwordCopies CountCopies(std::span<const SpacedKey> keys, std::string_view headword,
                           bool ignoreCase) {
  HeadwordCopies copies;
  for (const SpacedKey& key : keys) {
    CountCopy(copies, key, headword, ignoreCase);
  }
  return copies;
}

// Copies stand between other words here, so counting must not stop at the first mismatch. "bank",
// "bank  " and "bank " make 3, and ignoring case adds "Bank" for 4; "banks" and the key with a tab
// never count.
TEST(CountCopy, CountsEveryCopyWhereverItStands) {
  std::vector<SpacedKey> keys;
  for (const char* key : {"bank", "bank\tx", "Bank", "bank  ", "banks", "bank "}) {
    keys.push_back({key, 0});
  }
  const HeadwordCopies caseSensitive = CountCopies(keys, "bank", false);
  EXPECT_EQ(caseSensitive.count, 3U);
  EXPECT_EQ(caseSensitive.mostSpaces, 2U);
  const HeadwordCopies ignoringCase = CountCopies(keys, "BANK", true);
  EXPECT_EQ(ignoringCase.count, 4U);
  EXPECT_EQ(ignoringCase.mostSpaces, 2U);
  EXPECT_EQ(CountCopies(keys, "dog", false).count, 0U);
  keys.push_back({"bank", 7});  // spaces the duplicate rule appends count as the key's own
  EXPECT_EQ(CountCopies(keys, "bank", false).mostSpaces, 7U);
}

}  // namespace
}  // namespace quillory
