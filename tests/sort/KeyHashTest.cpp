#include <gtest/gtest.h>

#include <random>
#include <string>

#include "format/HeadwordOrder.h"
#include "sort/KeyHash.h"
#include "support/OrderModel.h"

namespace quillory {
namespace {

// Words from an alphabet rich in case pairs and near-letters, of lengths around the 8-byte
// word size, so that case variants and equal-length near misses are common.
std::string Word(std::mt19937& random) {
  static const std::string alphabet = "aAzZ@[`{ \t\x80\xC3";
  std::string word(random() % 19, ' ');
  for (char& c : word) {
    c = alphabet[random() % alphabet.size()];
  }
  return word;
}

TEST(KeyHash, SameHeadwordIsTheOrderingsEquivalence) {
  std::mt19937 random(3);
  for (int i = 0; i < 50000; ++i) {
    const std::string a = Word(random);
    std::string b = random() % 2 ? Word(random) : a;
    // Half the time a case variant of `a`, so that equal keys under -i are frequent.
    for (char& c : b) {
      if (random() % 2 && c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    for (const bool ignoreCase : {false, true}) {
      const testing::HeadwordLess less{ignoreCase};
      const bool equivalent = !less(a, b) && !less(b, a);
      ASSERT_EQ(SameHeadword(a, b, ignoreCase), equivalent) << "'" << a << "' '" << b << "'";
      if (equivalent) {
        ASSERT_EQ(ChooseKeyHash(ignoreCase)(a), ChooseKeyHash(ignoreCase)(b))
            << "'" << a << "' '" << b << "'";
      }
    }
  }
}

TEST(KeyHash, TellsApartKeysThatDifferInOneByteOrInLength) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"a", "a "},
      {"abcdefgh", "abcdefgh "},
      {"abcdefgh", "abcdefgi"},
      {"", " "},
      {"abcdefghijklmnop", "abcdefghijklmnoq"},
      {"\x80", "\x81"},
      {"a\tb", "a b"}};
  for (const auto& [a, b] : pairs) {
    EXPECT_NE(HashKey(a), HashKey(b)) << a << "|" << b;
    EXPECT_NE(HashFoldedKey(a), HashFoldedKey(b)) << a << "|" << b;
  }
  EXPECT_NE(HashKey("Bank"), HashKey("bank"));
  EXPECT_EQ(HashFoldedKey("Bank"), HashFoldedKey("bANK"));
}

}  // namespace
}  // namespace quillory
