/*
 * Checks the headword comparison from several sides: small lists sorted through it, single pairs,
 * single bytes through OrderByte, and a table of expected signs. Less and Sorted turn the
 * three-way result of CompareHeadwords into a predicate for std::sort. For the case-blind order, a
 * model from the support folder gives a second opinion on thousands of generated words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format/HeadwordOrder.h"
#include "support/OrderModel.h"

namespace quillory {
namespace {

// Strict less-than, as std::sort requires: equal words give false both ways round.
bool Less(std::string_view a, std::string_view b, bool ignoreCase) {
  return CompareHeadwords(a, b, ignoreCase) < 0;
}

std::vector<std::string> Sorted(std::vector<std::string> words, bool ignoreCase) {
  std::sort(words.begin(), words.end(),
            [&](const std::string& a, const std::string& b) { return Less(a, b, ignoreCase); });
  return words;
}

TEST(HeadwordLess, CaseSensitiveIsUnsignedByteOrder) {
  EXPECT_EQ(Sorted({"apple", "Zebra", "_x"}, false),
            (std::vector<std::string>{"Zebra", "_x", "apple"}));
  EXPECT_EQ(Sorted({"apple", "Apple", "APPLE"}, false),
            (std::vector<std::string>{"APPLE", "Apple", "apple"}));
  EXPECT_TRUE(Less("apple", "apples", false));
  EXPECT_FALSE(Less("apple", "apple", false));
  // 'z' is 0x7A and the other word starts with 0xC3. Compared as signed char, 0xC3 would be
  // negative and come first.
  EXPECT_TRUE(Less("z", "\xC3\x89", false));  // bytes from 0x80 after ASCII
  EXPECT_TRUE(Less("\xC3\x89", "\xC3\xA9", false));
  EXPECT_TRUE(Less("", "a", false));
  EXPECT_FALSE(Less("", "", false));
}

TEST(HeadwordLess, IgnoreCaseFoldsAsciiCapitalsOnly) {
  EXPECT_EQ(Sorted({"apple", "Zebra", "_x"}, true),
            (std::vector<std::string>{"_x", "apple", "Zebra"}));
  EXPECT_TRUE(Less("apple", "APPLES", true));
  // Neither word of a pair may be less than the other, which is what equal means here. In the last
  // pair the capital follows a high byte and must still fold.
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"APPLE", "Apple"}, {"Apple", "apple"}, {"APPLE", "apple"}, {"\x81\x41", "\x81\x61"}}) {
    EXPECT_FALSE(Less(a, b, true)) << a << " " << b;
    EXPECT_FALSE(Less(b, a, true)) << a << " " << b;
  }
  EXPECT_TRUE(Less("\xC3\x89", "\xC3\xA9", true));  // no folding above 0x7F
  EXPECT_TRUE(Less("[", "a", true));                // 0x5B..0x60 before every letter
  EXPECT_TRUE(Less("`", "A", true));
}

// Every byte value folds as the rule says, and only the 26 capitals move.
TEST(HeadwordLess, OrderByteFoldsTheTwentySixCapitalsOnly) {
  // The counter is an int because an unsigned char could not reach 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(OrderByte(static_cast<unsigned char>(byte), true),
              static_cast<unsigned char>(testing::OrderKey(one, true)[0]))
        << byte;
    EXPECT_EQ(OrderByte(static_cast<unsigned char>(byte), false), byte);
  }
}

TEST(HeadwordLess, IgnoreCaseAgreesWithFoldedCopiesOnGeneratedWords) {
  std::mt19937 random(7);
  // Both cases of three letters, the neighbours of the letter ranges, blanks and high bytes. With
  // 17 characters and at most four a word, prefixes, empty words and words differing in case alone
  // turn up often.
  const std::string alphabet = std::string("aAbBzZ_[`@{ \t") + "\x7F\x80\xC3\xFE";
  auto word = [&] {
    std::string w(random() % 5, ' ');
    for (char& c : w) {
      c = alphabet[random() % alphabet.size()];
    }
    return w;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = word();
    const std::string b = word();
    ASSERT_EQ(Less(a, b, true), testing::HeadwordLess{true}(a, b)) << "'" << a << "' '" << b << "'";
  }
}

// Reduces a result to -1, 0 or 1, so the table depends on the sign and not the size: -7 gives 0 -
// 1 = -1.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

struct OrderCase {
  const char* a;
  const char* b;
  int byteOrder;
  int foldedOrder;
};

TEST(HeadwordOrder, ComparesUnsignedBytesFoldingOnlyAsciiCapitals) {
  const OrderCase cases[] = {
      {"a", "b", -1, -1},
      {"bank", "bank ", -1, -1},     // a proper prefix first
      {"bank\tx", "bank ", -1, -1},  // tab orders before space
      {"B", "a", -1, 1},             // capitals before small letters unless folded
      {"Bank", "bank", -1, 0},
      {"\x7F", "\x80", -1, -1},  // unsigned: 0x80 after 0x7F
      {"\xC4", "\xE4", -1, -1},  // high bytes are never folded
      {"[", "a", -1, -1},        // '[' sits between 'Z' and 'a' in byte order...
      {"[", "A", 1, -1},         // ...so folding 'A' moves it after '['
      {"same", "same", 0, 0},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(Sign(CompareHeadwords(c.a, c.b, false)), c.byteOrder) << c.a << " vs " << c.b;
    // Swapping the words must flip the sign; an expected 0 stays 0.
    EXPECT_EQ(Sign(CompareHeadwords(c.b, c.a, false)), -c.byteOrder) << c.b << " vs " << c.a;
    EXPECT_EQ(Sign(CompareHeadwords(c.a, c.b, true)), c.foldedOrder) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace quillory
