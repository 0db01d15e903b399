#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format/HeadwordOrder.h"

namespace quillory {
namespace {

// The rule as written: fold NUL-terminated copies of both, then compare them bytewise.
bool ModelLessIgnoreCase(std::string_view a, std::string_view b) {
  std::vector<char> x(a.begin(), a.end());
  std::vector<char> y(b.begin(), b.end());
  x.push_back('\0');
  y.push_back('\0');
  FoldUpperToLower(x.data());
  FoldUpperToLower(y.data());
  return std::lexicographical_compare(
      x.begin(), x.end() - 1, y.begin(), y.end() - 1,
      [](char p, char q) { return static_cast<unsigned char>(p) < static_cast<unsigned char>(q); });
}

std::vector<std::string> Sorted(std::vector<std::string> words, HeadwordLess less) {
  std::sort(words.begin(), words.end(), less);
  return words;
}

TEST(HeadwordLess, CaseSensitiveIsUnsignedByteOrder) {
  EXPECT_EQ(Sorted({"apple", "Zebra", "_x"}, LessCaseSensitive),
            (std::vector<std::string>{"Zebra", "_x", "apple"}));
  EXPECT_EQ(Sorted({"apple", "Apple", "APPLE"}, LessCaseSensitive),
            (std::vector<std::string>{"APPLE", "Apple", "apple"}));
  EXPECT_TRUE(LessCaseSensitive("apple", "apples"));
  EXPECT_FALSE(LessCaseSensitive("apple", "apple"));
  EXPECT_TRUE(LessCaseSensitive("z", "\xC3\x89"));  // bytes from 0x80 after ASCII
  EXPECT_TRUE(LessCaseSensitive("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(LessCaseSensitive("", "a"));
  EXPECT_FALSE(LessCaseSensitive("", ""));
}

TEST(HeadwordLess, IgnoreCaseFoldsAsciiCapitalsOnly) {
  EXPECT_EQ(Sorted({"apple", "Zebra", "_x"}, LessIgnoreCase),
            (std::vector<std::string>{"_x", "apple", "Zebra"}));
  EXPECT_TRUE(LessIgnoreCase("apple", "APPLES"));
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"APPLE", "Apple"}, {"Apple", "apple"}, {"APPLE", "apple"}, {"\x81\x41", "\x81\x61"}}) {
    EXPECT_FALSE(LessIgnoreCase(a, b)) << a << " " << b;
    EXPECT_FALSE(LessIgnoreCase(b, a)) << a << " " << b;
  }
  EXPECT_TRUE(LessIgnoreCase("\xC3\x89", "\xC3\xA9"));  // no folding above 0x7F
  EXPECT_TRUE(LessIgnoreCase("[", "a"));                // 0x5B..0x60 before every letter
  EXPECT_TRUE(LessIgnoreCase("`", "A"));
}

TEST(FoldUpperToLower, FoldsTheTwentySixCapitalsInPlace) {
  std::string text;
  for (int byte = 1; byte < 256; ++byte) {
    text.push_back(static_cast<char>(byte));
  }
  std::string folded = text;
  FoldUpperToLower(folded.data());
  for (int byte = 1; byte < 256; ++byte) {
    const int expected = byte >= 'A' && byte <= 'Z' ? byte + 32 : byte;
    EXPECT_EQ(static_cast<unsigned char>(folded[static_cast<std::size_t>(byte - 1)]), expected);
  }
}

TEST(HeadwordLess, IgnoreCaseAgreesWithFoldedCopiesOnGeneratedWords) {
  std::mt19937 random(7);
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
    ASSERT_EQ(LessIgnoreCase(a, b), ModelLessIgnoreCase(a, b)) << "'" << a << "' '" << b << "'";
  }
}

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
    EXPECT_EQ(Sign(CompareHeadwords(c.b, c.a, false)), -c.byteOrder) << c.b << " vs " << c.a;
    EXPECT_EQ(Sign(CompareHeadwords(c.a, c.b, true)), c.foldedOrder) << c.a << " vs " << c.b;
  }
}

TEST(HeadwordOrder, PrefixMatchFollowsTheOrder) {
  EXPECT_TRUE(StartsWithUnder("Banking", "bank", true));
  EXPECT_FALSE(StartsWithUnder("Banking", "bank", false));
  EXPECT_TRUE(StartsWithUnder("bank", "bank", false));
  EXPECT_FALSE(StartsWithUnder("ban", "bank", true));
  EXPECT_FALSE(StartsWithUnder("\xC4x", "\xE4", true));
  EXPECT_TRUE(StartsWithUnder("anything", "", false));
}

}  // namespace
}  // namespace quillory
