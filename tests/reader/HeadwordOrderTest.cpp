#include <gtest/gtest.h>

#include "reader/HeadwordOrder.h"

namespace quillory::reader {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

struct OrderCase {
  const char* a;
  const char* b;
  int byteOrder;
  int foldedOrder;
};

TEST(HeadwordOrder, ComparesUnsignedBytesFoldingOnlyAsciiCapitals) {
  const OrderCase cases[] = {
      {"a", "b", -1, -1},
      {"bank", "bank ", -1, -1},       // a proper prefix first
      {"bank\tx", "bank ", -1, -1},    // tab orders before space
      {"B", "a", -1, 1},               // capitals before small letters unless folded
      {"Bank", "bank", -1, 0},
      {"\x7F", "\x80", -1, -1},        // unsigned: 0x80 after 0x7F
      {"\xC4", "\xE4", -1, -1},        // high bytes are never folded
      {"[", "a", -1, -1},              // '[' sits between 'Z' and 'a' in byte order...
      {"[", "A", 1, -1},               // ...so folding 'A' moves it after '['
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
}  // namespace quillory::reader
