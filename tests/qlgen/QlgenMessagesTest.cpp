// qlgen says why it refuses to start, names the arguments it ignores and warns of sources that
// look like something else; its standard output, status and dictionary stay as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "io/DictionaryPath.h"
#include "io/StdioFile.h"
#include "job/CompileSource.h"
#include "qlgen/QlgenOutput.h"
#include "qlgen/RunQlgen.h"
#include "qlgen/SourceHints.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"

namespace quillory {
namespace {

using testing::Qlgen;
using testing::QLGEN_BANNER;
using testing::QLGEN_PHASES;
using testing::QLGEN_USAGE;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::ToolRun;

const std::string SOURCE = "Animals\nA few\nant\ninsect\nbee\nbuzzes\ncat\nfeline\n";

TEST(QlgenMessages, StartUpRefusalsSayWhy) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", SOURCE);
  std::filesystem::create_directory(folder.Path("taken.txt.dql"));
  const std::string taken = folder.WriteFile("taken.txt", SOURCE);
  const std::string missing = folder.Path("missing.txt").string();
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{}, "qlgen: no source file given\n"},
      {{missing}, "qlgen: cannot open '" + missing + "': No such file or directory\n"},
      {{folder.Path("nowhere/words.txt").string()},
       "qlgen: cannot open '" + folder.Path("nowhere/words.txt").string() +
           "': No such file or directory\n"},
      {{taken}, "qlgen: cannot create '" + taken + ".dql': Is a directory\n"},
      // Arguments after the source are looked at only once it is open.
      {{missing, "-x"},
       "qlgen: warning: ignoring the argument '-x' (the options are -i and -gbk)\n"
       "qlgen: cannot open '" +
           missing + "': No such file or directory\n"},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.errors);
    const ToolRun run = Qlgen(refusal.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);
    EXPECT_EQ(run.errors, refusal.errors);
  }
  EXPECT_FALSE(std::filesystem::exists(missing + ".dql"));
}

TEST(QlgenMessages, UnknownArgumentsAreNamedOnceAndChangeNothing) {
  const struct {
    std::vector<std::string> options;
    std::uint32_t flags;
    std::vector<std::string> named;
  } cases[] = {
      {{"-I"}, 0, {"-I"}},
      {{"-i", "-gb", "-igbk", "-gb"}, 0x1, {"-gb", "-igbk"}},
      {{"--ignore-case", "-gbk", "words.txt"}, 0x100, {"--ignore-case", "words.txt"}},
      {{""}, 0, {""}},
      {{"-i", "-gbk"}, 0x101, {}},
  };
  for (const auto& c : cases) {
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", SOURCE);
    std::vector<std::string> arguments{source};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = Qlgen(arguments);
    std::string errors;
    for (const std::string& name : c.named) {
      errors +=
          "qlgen: warning: ignoring the argument '" + name + "' (the options are -i and -gbk)\n";
    }
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_PHASES);
    EXPECT_EQ(run.errors, errors);
    const std::vector<std::uint8_t> expected = CompileSource(SOURCE, c.flags);
    EXPECT_EQ(ReadFileBytes(source + ".dql"), std::string(expected.begin(), expected.end()));
  }
}

TEST(QlgenMessages, ATabFileHandedToQlgenIsNamedAsOne) {
  const struct {
    std::string text;
    bool warned;
  } cases[] = {
      {"T\nD\nant\tinsect\nbee\tbuzzes\ncat\tfeline\ndog\tcanine\n", true},
      // A missing final line end and CR LF ends change nothing.
      {"T\nD\nant\tinsect\r\nbee\tbuzzes\r\ncat\tfeline\r\ndog\tcanine", true},
      // Half the entry lines is not most of them.
      {"T\nD\nant\tinsect\nbee\tbuzzes\ncat\nfeline\n", false},
      // Tabs in the title and description lines do not count; nor do three lines.
      {"T\tx\nD\ty\nant\tinsect\nbee\tbuzzes\ncat\tfeline\n", false},
      {SOURCE, false},
      {"T\nD\na\tb\n" + std::string(70 * 1024, 'x') + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.tab", c.text);
    const ToolRun run = Qlgen({source});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_PHASES);
    const bool warned = run.errors.find("use qlimport") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << run.errors;
    if (c.warned) {
      EXPECT_EQ(run.errors, "qlgen: warning: most lines of " + source +
                                " hold a TAB, as a tab file's do, yet qlgen reads a headword line "
                                "and a definition line per entry; to compile a tab file use "
                                "qlimport\n");
    }
  }
}

TEST(QlgenMessages, TheHintReadsOnlyAFileStartAndLeavesTheStreamWhereItWas) {
  const TemporaryFolder folder;
  std::string text = "T\nD\n";
  while (text.size() < 3 * HINT_SAMPLE_BYTES) {
    text += "word\tdefinition\n";
  }
  const std::string path = folder.WriteFile("words.tab", text);
  std::optional<StdioFile> file = StdioFile::OpenForReading(path);
  ASSERT_TRUE(file);
  std::uint8_t first[4];
  ASSERT_EQ(file->Read(first), 4u);
  EXPECT_TRUE(LooksLikeTabFile(file->Descriptor()));
  std::uint8_t next[4];
  ASSERT_EQ(file->Read(next), 4u);
  EXPECT_EQ(std::string(next, next + 4), text.substr(4, 4));
  // A pipe is not looked at.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], text.data(), 4096), 4096);
  EXPECT_FALSE(LooksLikeTabFile(ends[0]));
  close(ends[0]);
  close(ends[1]);
}

// A lost line shifts the pairing: the summary counts the pairs that show it and names the
// first, so the person can look there.
TEST(QlgenMessages, SummaryPointsAtTheLineWherePairingWentWrong) {
  const struct {
    std::string text;
    std::string line;  // the summary's last line, or empty for none
  } cases[] = {
      {"T\nD\napple\na red fruit\nbanana\na yellow fruit\n", ""},
      // "cherry"'s definition deleted: "grape" becomes its definition, and the last line a
      // headword without one.
      {"T\nD\napple\na red fruit\ncherry\ngrape\na small fruit\n",
       "qlgen: 2 pairs have an empty definition or a headword longer than its definition, the "
       "first on line 5; a line lost or added there shifts every pair after it\n"},
      {"T\nD\nant\n\nbee\nbuzzes\n",
       "qlgen: 1 pair has an empty definition or a headword longer than its definition, the "
       "first on line 3; a line lost or added there shifts every pair after it\n"},
      // As long as its definition is still fine.
      {"T\nD\nabc\nxyz\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", c.text);
    const ToolRun plain = Qlgen({source});
    const ToolRun terminal = Qlgen({source}, true);
    EXPECT_EQ(plain.errors, "");
    EXPECT_EQ(terminal.out, plain.out);
    // The summary's last line, before the note on where to put the dictionary.
    const std::string note = "qlgen: " + WhereToPutNote(source + ".dql", std::getenv);
    ASSERT_TRUE(terminal.errors.ends_with(note)) << terminal.errors;
    const std::string summary = terminal.errors.substr(0, terminal.errors.size() - note.size());
    const std::size_t lastLine = summary.rfind('\n', summary.size() - 2);
    const std::string last = summary.substr(lastLine + 1);
    if (c.line.empty()) {
      EXPECT_EQ(terminal.errors.find("longer than its definition"), std::string::npos);
    } else {
      EXPECT_EQ(last, c.line);
    }
  }
}

}  // namespace
}  // namespace quillory
