/*
 * Table-driven checks of two command-line helpers: one turns the options into a set of flag bits,
 * the other makes the output path from the source path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qlgen/CommandLine.h"

namespace quillory {
namespace {

struct FlagsCase {
  std::vector<std::string> options;
  std::uint32_t flags;
};

TEST(ParseFlags, SetsOnlyExactOptions) {
  // Repeats, order and unknown words leave the result alone: -i gives 0x1 and -gbk 0x100, so both
  // give 0x101.
  const std::vector<FlagsCase> cases = {
      {{}, 0x0},
      {{"-i"}, 0x1},
      {{"-gbk"}, 0x100},
      {{"-gbk", "-i", "-i", "extra"}, 0x101},
      {{"-i", "-gbk"}, 0x101},
      {{"-I", "-GBK", "--i", "-gbk2"}, 0x0},
      {{"-gb", "-igbk", "i", "gbk", ""}, 0x0},
  };
  for (const FlagsCase& c : cases) {
    EXPECT_EQ(ParseFlags(c.options), c.flags) << ::testing::PrintToString(c.options);
  }
}

TEST(OutputPathFor, AppendsTheExtensionUnchanged) {
  EXPECT_EQ(OutputPathFor("words.txt"), "words.txt.dql");
  EXPECT_EQ(OutputPathFor("dict/words"), "dict/words.dql");
  EXPECT_EQ(OutputPathFor("words.dql"), "words.dql.dql");
}

}  // namespace
}  // namespace quillory
