#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "format/HomographCopies.h"

namespace quillory {
namespace {

struct CopyCase {
  std::string headword;
  std::set<std::string> stored;  // the file's other headwords
  std::string copyOf;
  std::uint32_t copy;
};

TEST(HomographCopies, ASpacedHeadwordIsACopyOnlyWhereTheShorterOnesAreStored) {
  const std::vector<CopyCase> cases = {
      {"bank", {}, "bank", 0},
      {"bank ", {"bank"}, "bank", 1},
      {"bank  ", {"bank", "bank "}, "bank", 2},
      {"zebra ", {}, "zebra ", 0},           // a source headword with a space
      {"zebra  ", {"zebra "}, "zebra ", 1},  // its repeat
      {"bank  ", {"bank"}, "bank  ", 0},     // no "bank ": not made by the compiler
      {" ", {}, " ", 0},                     // a headword of spaces keeps its first
      {"   ", {" ", "  "}, " ", 2},
      {"a b ", {"a b", "a"}, "a b", 1},
      {"", {}, "", 0},
  };
  for (const CopyCase& each : cases) {
    std::vector<std::string> asked;
    const HomographCopy read = ReadHomographCopy(each.headword, [&](std::string_view h) {
      asked.emplace_back(h);
      return each.stored.count(std::string(h)) != 0;
    });
    EXPECT_EQ(read.headword, each.copyOf) << "'" << each.headword << "'";
    EXPECT_EQ(read.copy, each.copy) << "'" << each.headword << "'";
    // One question per copy space, and one more where a space is left to ask about.
    const bool spaceLeft = read.headword.size() > 1 && read.headword.back() == ' ';
    EXPECT_EQ(asked.size(), read.copy + (spaceLeft ? 1 : 0)) << "'" << each.headword << "'";
  }
}

}  // namespace
}  // namespace quillory
