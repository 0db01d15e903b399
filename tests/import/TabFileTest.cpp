// A tab file and the dictionary source with the same entries compile to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/ImportSupport.h"
#include "job/CompileSource.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using namespace std::string_literals;
using namespace testing;

TEST(TabFileImport, ATabFileCompilesAsTheSourceWithTheSameEntries) {
  const struct {
    const char* name;
    std::string tab;
    std::string entries;  // the source's entry lines
  } cases[] = {
      {"plain", "apple\ta fruit\nbee\tan insect\n", "apple\na fruit\nbee\nan insect\n"},
      {"definition escapes kept", "w\tone\\ntwo\\tthree\\\\four \\x\n",
       "w\none\\ntwo\\tthree\\\\four \\x\n"},
      {"headword escapes resolved", "back\\\\slash\td\ntab\\there\td\nodd\\q\td\n",
       "back\\slash\nd\ntab\there\nd\nodd\\q\nd\n"},
      {"CR LF line ends", "a\tb\r\nc\td\r\n", "a\nb\nc\nd\n"},
      {"no line end at the end", "a\tb\nc\td", "a\nb\nc\nd\n"},
      {"blank lines skipped", "a\tb\n\n\nc\td\n", "a\nb\nc\nd\n"},
      {"a TAB in the definition", "a\tb\tc\n", "a\nb\tc\n"},
      {"repeated headwords", "bank\tone\nBank\ttwo\nbank\tthree\n",
       "bank\none\nBank\ntwo\nbank\nthree\n"},
      {"empty texts dropped", "\tno headword\nempty\t\nkept\tyes\n",
       "\nno headword\nempty\n\nkept\nyes\n"},
      {"separator bytes dropped", "a\0b\tc\nd\te\xFF\nf\tg\n"s, "a\0b\nc\nd\ne\xFF\nf\ng\n"s},
      {"0x1A ends the input",
       "a\tb\n\x1A"
       "c\td\n",
       "a\nb\n\x1A"
       "c\nd\n"},
      {"a byte-order mark at the start left out",
       "\xEF\xBB\xBF"
       "apple\ta\nb\t\xEF\xBB\xBF\n",
       "apple\na\nb\n\xEF\xBB\xBF\n"},
      {"a byte-order mark elsewhere kept",
       "a\tb\n\xEF\xBB\xBF"
       "c\td\n",
       "a\nb\n\xEF\xBB\xBF"
       "c\nd\n"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    // The value 1 goes to CompileSource where the importer is given -i, so both sides compile with
    // the same option.
    for (const std::uint32_t flags : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (flags != 0 ? " -i" : ""));
      const TemporaryFolder folder;
      const std::string tab = folder.WriteFile("words.tab", c.tab);
      // Title and description are given so that they match the header lines put before c.entries
      // below; left to itself, the importer would take the title from the file name.
      std::vector<std::string> arguments = {"--title", "Title", "--description", "Desc", tab};
      if (flags != 0) {
        arguments.push_back("-i");
      }
      const ToolRun run = Qlimport(arguments);
      ASSERT_EQ(run.status, 0) << run.errors;
      // For the case "nothing" only the header lines remain, and CompileSource gives an empty
      // result for such a source, so the expected bytes are empty too.
      const std::vector<std::uint8_t> expected = CompileSource("Title\nDesc\n" + c.entries, flags);
      EXPECT_EQ(ReadFileBytes(folder.Path("words.dql")),
                std::string(expected.begin(), expected.end()));
    }
  }
}

TEST(TabFileImport, TitleIsTheFileNameUnlessGiven) {
  const TemporaryFolder folder;
  const std::string tab = folder.WriteFile("My words.txt", "a\tb\n");
  ASSERT_EQ(Qlimport({tab}).status, 0);
  // The dictionary stands beside the input, with .txt replaced by .dql; without --description the
  // description is a single space, not an empty text.
  const ReadBack back = ReadDictionary(folder.Path("My words.dql").string());
  EXPECT_EQ(back.title, "My words");
  EXPECT_EQ(back.description, " ");
  EXPECT_EQ(back.entries, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
}

// The number counts every line of the file, blank ones included: in the second case "last" comes
// after two entries and an empty CR LF line, hence 4.
TEST(TabFileImport, ALineWithoutATabIsRefusedByItsNumber) {
  const struct {
    std::string tab;
    std::uint64_t line;
  } cases[] = {
      {"a\tb\nno tab here\nc\td\n", 2},
      {"a\tb\r\n\r\nc\td\r\nlast", 4},
      {"only\n", 1},
  };
  for (const auto& c : cases) {
    const TemporaryFolder folder;
    const std::string tab = folder.WriteFile("words.tab", c.tab);
    // A dictionary already at the output path must survive a refused import, even when good lines
    // came before the bad one.
    folder.WriteFile("words.dql", "earlier");
    const ToolRun run = Qlimport({tab});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "qlimport: " + tab +
                              ": a line without a TAB between headword and definition (line " +
                              std::to_string(c.line) + ")\n");
    EXPECT_EQ(ReadFileBytes(folder.Path("words.dql")), "earlier");
  }
}

}  // namespace
}  // namespace quillory
