#include "job/HeaderText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

TEST(HasUtf8Bom, NeedsAllThreeBytes) {
  EXPECT_TRUE(HasUtf8Bom("\xEF\xBB\xBF"));
  EXPECT_TRUE(HasUtf8Bom("\xEF\xBB\xBF" "AB"));
  EXPECT_FALSE(HasUtf8Bom(""));
  EXPECT_FALSE(HasUtf8Bom("\xEF"));
  EXPECT_FALSE(HasUtf8Bom("\xEF\xBB"));
  EXPECT_FALSE(HasUtf8Bom("A\xEF\xBB\xBF"));
}

struct TextCase {
  std::string name;
  std::string line;
  std::string text;
  std::size_t dropped;
};

TEST(NormaliseTitle, AppliesMarkDropBlankAndCutInThatOrder) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<TextCase> cases = {
      {"plain", "My Dictionary", "My Dictionary", 0},
      {"mark removed", bom + "AB", "AB", 0},
      {"mark alone becomes a blank", bom, " ", 0},
      {"two bytes of the mark stay", "\xEF\xBB", "\xEF\xBB", 0},
      {"empty becomes a blank", "", " ", 0},
      {"blanks and tabs stay", " \t ", " \t ", 0},
      {"127 bytes stay", std::string(127, 'x'), std::string(127, 'x'), 0},
      {"128 bytes lose the last", std::string(127, 'x') + "y", std::string(127, 'x'), 0},
      {"mark then 127 bytes is not cut", bom + std::string(127, 'x'), std::string(127, 'x'), 0},
      {"mark then 128 bytes", bom + std::string(127, 'x') + "y", std::string(127, 'x'), 0},
      {"unstorable bytes dropped", "A\xF5" "B\xF5", "AB", 2},
      {"only unstorable bytes become a blank", "\xF5\xF5\xF5", " ", 3},
      {"mark before unstorable byte", bom + "\xF5" "C", "C", 1},
      {"drop before cut", std::string("\xF5") + std::string(127, 'x') + "y", std::string(127, 'x'), 1},
      {"UTF-8 cut mid-character", std::string(126, 'x') + "\xC3\xA9", std::string(126, 'x') + "\xC3", 0},
  };
  for (const TextCase& c : cases) {
    const NormalisedText result = NormaliseTitle(c.line);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.droppedBytes, c.dropped) << c.name;
  }
}

TEST(NormaliseDescription, KeepsTheMarkAndCutsAt1023) {
  const std::vector<TextCase> cases = {
      {"mark stays", "\xEF\xBB\xBF" "d", "\xEF\xBB\xBF" "d", 0},
      {"empty becomes a blank", "", " ", 0},
      {"1023 bytes stay", std::string(1023, 'd'), std::string(1023, 'd'), 0},
      {"1024 give 1023", std::string(1024, 'd'), std::string(1023, 'd'), 0},
      {"5000 give the first 1023", std::string(1023, 'd') + std::string(3977, 'e'),
       std::string(1023, 'd'), 0},
      {"0xF5 is storable in a description", "\xF5", "\xF5", 0},
  };
  for (const TextCase& c : cases) {
    const NormalisedText result = NormaliseDescription(c.line);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.droppedBytes, c.dropped) << c.name;
  }
}

}  // namespace
}  // namespace quillory
