/*
 * Checks how a command line is split into words and that quoting a word undoes the splitting. The
 * first test goes through a table of lines with either their words or the place of the error, and
 * the second sends awkward words through QuoteWord and SplitCommand.
 */
#include <gtest/gtest.h>

#include <optional>

#include "server/CommandWords.h"

namespace quillory::server {
namespace {

struct SplitCase {
  std::string line;
  std::vector<std::string> words;
  std::optional<std::size_t> errorAt;  // set: an error at this offset
};

TEST(CommandWordsTest, SplitsAsTheProtocolQuotes) {
  // Quoted and bare parts that touch make one word, and empty quotes make an empty one. An error
  // names the quote left open, at 9 after "DEFINE * ", or the backslash with nothing behind it.
  const std::vector<SplitCase> cases = {
      {"", {}, {}},
      {"   \t ", {}, {}},
      {"DEFINE animals duck", {"DEFINE", "animals", "duck"}, {}},
      {"  define\tanimals   duck  ", {"define", "animals", "duck"}, {}},
      {"DEFINE * \"sea lion\"", {"DEFINE", "*", "sea lion"}, {}},
      {"DEFINE * 'sea lion'", {"DEFINE", "*", "sea lion"}, {}},
      {"DEFINE * sea\\ lion", {"DEFINE", "*", "sea lion"}, {}},
      {"MATCH * re \"a\\\"b\\\\c\"", {"MATCH", "*", "re", "a\"b\\c"}, {}},
      {"DEFINE * \"it's\"", {"DEFINE", "*", "it's"}, {}},
      {"DEFINE * 'say \"hi\"'", {"DEFINE", "*", "say \"hi\""}, {}},
      {"DEFINE * ab\"c d\"e", {"DEFINE", "*", "abc de"}, {}},
      {"DEFINE * \"\"", {"DEFINE", "*", ""}, {}},
      {"DEFINE * \"sea lion", {}, 9},
      {"DEFINE * 'x", {}, 9},
      {"DEFINE * x\\", {}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto split = SplitCommand(c.line);
    if (c.errorAt) {
      ASSERT_FALSE(split);
      EXPECT_EQ(split.Error().position, *c.errorAt);
      EXPECT_EQ(split.Error().kind, ErrorKind::InvalidText);
    } else {
      ASSERT_TRUE(split) << split.Error().Describe();
      EXPECT_EQ(split.Value(), c.words);
    }
  }
}

TEST(CommandWordsTest, QuotedWordsSplitBackToThemselves) {
  for (const std::string word : {"plain", "sea lion", "a\"b", "back\\slash", "", "'\"\\ \t"}) {
    SCOPED_TRACE(word);
    auto split = SplitCommand("DEFINE " + QuoteWord(word));
    ASSERT_TRUE(split);
    // Exactly two words means that the empty word was not lost and that a space or tab inside
    // quotes did not split.
    ASSERT_EQ(split.Value().size(), 2u);
    EXPECT_EQ(split.Value()[1], word);
  }
}

}  // namespace
}  // namespace quillory::server
