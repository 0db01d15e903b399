// qlimport's command line, its output file, its messages and its failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "import/ImportSupport.h"
#include "io/DictionaryPath.h"
#include "job/CompileSource.h"
#include "qlimport/RunQlimport.h"
#include "support/TemporaryFolder.h"
#include "sysfile/FaultSeam.h"

namespace quillory {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The usage errors below expect this text after their message, and --help prints it on standard
// output, so a change to the tool's usage has to be made here to the letter.
const std::string USAGE =
    "Usage: qlimport [-i] [-o OUT.dql] [--from stardict|dictd|tab] [--title T]\n"
    "                [--description D] [--keep-markup] [--no-synonyms] INPUT\n";

TEST(Qlimport, BadCommandLinesSayWhyWithStatus2) {
  // Two rows fix an order of precedence: -h does not hide a later unknown option, and after "--"
  // the word "-i" is counted as a second input instead of an option. The last row expects no usage
  // text, because that command line is well formed and only the ending of the name is unknown.
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{}, "qlimport: no input given\n" + USAGE},
      {{"-o"}, "qlimport: -o needs a value\n" + USAGE},
      {{"a.tab", "--title"}, "qlimport: --title needs a value\n" + USAGE},
      {{"--from", "babylon", "a.bgl"},
       "qlimport: --from takes stardict, dictd or tab, not 'babylon'\n" + USAGE},
      {{"-I", "a.tab"}, "qlimport: unknown option '-I'\n" + USAGE},
      {{"a.tab", "b.tab"}, "qlimport: more than one input ('a.tab' and 'b.tab')\n" + USAGE},
      {{"-h", "-I"}, "qlimport: unknown option '-I'\n" + USAGE},
      {{"--", "a.tab", "-i"}, "qlimport: more than one input ('a.tab' and '-i')\n" + USAGE},
      {{"words.bgl"},
       "qlimport: cannot tell the format of 'words.bgl' from its name; name it with --from "
       "stardict, dictd or tab\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Qlimport(c.arguments);
    EXPECT_EQ(run.status, 2);
    // Complaints belong on the error stream alone, so standard output must stay empty.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.errors, c.errors);
  }
  const ToolRun help = Qlimport({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, USAGE);
  const ToolRun version = Qlimport({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version comes from the QUILLORY_VERSION macro, so this check follows the build without
  // being edited.
  EXPECT_EQ(version.out, std::string("qlimport (Quillory) ") + QUILLORY_VERSION + "\n");
  EXPECT_EQ(version.errors, "");
}

TEST(Qlimport, TheFormatComesFromTheNameOrFromFrom) {
  const TemporaryFolder folder;
  const std::string tab = "apple\ta fruit\n";
  // The reference is the same dictionary written as compiler source: title, description, then a
  // headword line and a definition line. The import of the tab text must give the same bytes as
  // this direct compile with flags 0.
  const std::vector<std::uint8_t> compiled = CompileSource("T\nD\napple\na fruit\n", 0);
  const std::string expected(compiled.begin(), compiled.end());
  // A known ending is replaced by .dql. The ending .list is not known, so that row needs --from
  // and keeps its whole name, giving words.list.dql. The name that starts with a dash can only be
  // given after "--".
  const struct {
    std::string name;
    std::vector<std::string> options;
    std::string output;
  } cases[] = {
      {"words.tab", {}, "words.dql"},
      {"words.tsv", {}, "words.dql"},
      {"words.txt", {}, "words.dql"},
      {"words.list", {"--from", "tab"}, "words.list.dql"},
      {"-dash.tab", {"-o", "elsewhere.dql", "--"}, "elsewhere.dql"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are passed relative so that "-dash.tab" really reaches the tool with its dash in
    // front. The working directory belongs to the whole process, so it is put back right after the
    // run, before anything is checked.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Path(""));
    folder.WriteFile(c.name, tab);
    // Title and description are given because they are part of the file and must equal the T and D
    // of the reference.
    std::vector<std::string> arguments = {"--title", "T", "--description", "D"};
    // The options go in before the name, so that a "--" at their end stands directly in front of
    // it.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(c.name);
    const ToolRun run = Qlimport(arguments);
    fs::current_path(previous);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadFileBytes(folder.Path(c.output)), expected);
    // Three rows write words.dql. Without this removal, a run that wrote nothing could pass on the
    // file of the row before it.
    fs::remove(folder.Path(c.output));
  }
  // Content that is not of the format named is refused, by the first thing that is wrong.
  folder.WriteFile("tab.ifo", tab);
  // The .ifo ending makes the tool take the tab text for StarDict, and the first thing found wrong
  // is that tab.idx is not there.
  const ToolRun wrong = Qlimport({folder.Path("tab.ifo").string()});
  EXPECT_EQ(wrong.status, 1);
  // rfind from position 0 compares the start only, so the system's reason at the end of the
  // message is left open.
  EXPECT_EQ(wrong.errors.rfind("qlimport: cannot open " + folder.Path("tab.idx").string(), 0), 0u)
      << wrong.errors;
}

TEST(Qlimport, OutputIsWholeOrNotThereAndNeverAnInput) {
  const TemporaryFolder folder;
  const std::string tab = folder.WriteFile("words.tab", "a\tb\n");
  // The output named as the input itself.
  const ToolRun self = Qlimport({"-o", tab, tab});
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.errors, "qlimport: " + tab + " is an input file itself\n");
  // The refusal has to come before the output is opened for writing, or the input would already be
  // emptied.
  EXPECT_EQ(ReadFileBytes(tab), "a\tb\n");
  // A folder in the way.
  fs::create_directory(folder.Path("words.dql"));
  // Without -o the output goes beside the input under the same stem, which is where the folder now
  // stands.
  const ToolRun folderInTheWay = Qlimport({tab});
  EXPECT_EQ(folderInTheWay.status, 1);
  EXPECT_EQ(folderInTheWay.errors,
            "qlimport: cannot create " + folder.Path("words.dql").string() + ": Is a directory\n");
  fs::remove(folder.Path("words.dql"));
  // With the folder gone only the input is left, so neither failed run left a scratch file or part
  // of an output.
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"words.tab"}));
}

// Every file of an input, named as the output directly or through a link, is refused before
// anything is written: StarDict's .ifo, .idx, .dict, .dict.dz and .syn, dictd's .index and .dict.
TEST(Qlimport, NoFileOfTheInputBecomesTheOutput) {
  const TemporaryFolder folder;
  folder.WriteFile("words.txt", "apple\ta fruit\n");
  // The command makes the words.* StarDict files from the tab text. The cases below need them, so
  // a failure here ends the test.
  ASSERT_TRUE(Shell("cd " + Quoted(folder.Path("").string()) + " && " + TABFILE + " words.txt"));
  fs::remove(folder.Path("words.txt"));
  // A .syn record is the synonym, a zero byte and the entry's number as four big-endian bytes,
  // here entry 0. The length is passed because a plain literal would end at its first zero.
  folder.WriteFile("words.syn", std::string("pomme") + '\0' + std::string("\0\0\0\0", 4));
  // The index size must agree with plain.idx: 5 letters, the zero byte, a 4-byte offset and a
  // 4-byte size make 14.
  folder.WriteFile("plain.ifo",
                   "StarDict's dict ifo file\nversion=2.4.2\nwordcount=1\nidxfilesize=14\n"
                   "sametypesequence=m\n");
  // The record says offset 0 and size 7, the length of "a fruit" in plain.dict.
  folder.WriteFile("plain.idx", std::string("apple") + '\0' + std::string("\0\0\0\0\0\0\0\7", 8));
  folder.WriteFile("plain.dict", "a fruit");
  folder.WriteFile("db.dict", "apple\n a fruit\n");
  // dictd writes offset and length as base64 digits: A is 0 and P is 15, which is the whole of
  // db.dict (6 bytes for "apple" and its newline, 9 for the indented line).
  folder.WriteFile("db.index", "apple\tA\tP\n");
  // The link's name looks like a fresh output, so comparing names would miss that writing to it
  // writes into plain.dict.
  fs::create_symlink(folder.Path("plain.dict"), folder.Path("link.dql"));
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"words.ifo", "words.ifo"}, {"words.ifo", "words.idx"},  {"words.ifo", "words.dict.dz"},
      {"words.ifo", "words.syn"}, {"plain.idx", "plain.dict"}, {"plain.idx", "link.dql"},
      {"db.index", "db.dict"},    {"db.index", "db.index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " -o " + c.output);
    const std::string output = folder.Path(c.output).string();
    // For link.dql this reads the target, so a write through the link would show as well.
    const std::string before = ReadFileBytes(output);
    // The second set leaves the synonyms out of the import, yet words.syn must still be refused as
    // the output: it belongs to the input whether it is used or not.
    const std::vector<std::string> options[] = {{"-o", output}, {"--no-synonyms", "-o", output}};
    for (std::vector<std::string> arguments : options) {
      arguments.push_back(folder.Path(c.input).string());
      const ToolRun run = Qlimport(arguments);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.errors, "qlimport: " + output + " is an input file itself\n");
      EXPECT_EQ(ReadFileBytes(output), before);
    }
  }
  // The inputs themselves import.
  for (const std::string input : {"words.ifo", "plain.idx", "db.index"}) {
    // This shows that the refusals above came from the output's name and not from inputs that
    // cannot be read.
    EXPECT_EQ(Qlimport({folder.Path(input).string()}).status, 0) << input;
  }
}

// Every checked file operation of an import, failed in turn, fails the run with a message and
// leaves the earlier dictionary exactly as it was and no file behind.
TEST(Qlimport, EveryFailedFileOperationLeavesTheEarlierDictionary) {
  const TemporaryFolder folder;
  // The long entry's definition is left on the scratch file and read again from it, so the
  // reads of that path are failed too.
  folder.WriteFile("words.txt", "apple\ta fruit\nbanana\ttwo\\nlines\nlong\t" +
                                    std::string(std::size_t{3} << 20, 'l') + "\n");
  ASSERT_TRUE(Shell("cd " + Quoted(folder.Path("").string()) + " && " + TABFILE + " words.txt"));
  fs::remove(folder.Path("words.txt"));
  // The alias names entry 1, which is banana: the index counts from 0 and holds apple, banana,
  // long in that order.
  folder.WriteFile("words.syn", std::string("alias") + '\0' + std::string("\0\0\0\1", 4));
  const std::string ifo = folder.Path("words.ifo").string();
  const std::string ifoText = ReadFileBytes(ifo);
  // The .ifo has to state how many synonyms .syn holds, so the count of the one record just
  // written is added.
  Overwrite(ifo, ifoText + "synwordcount=1\n");
  // A run without faults comes first. Its output is what the last round of the loop is compared
  // with.
  ASSERT_EQ(Qlimport({ifo}).status, 0);
  const std::string good = ReadFileBytes(folder.Path("words.dql"));
  // A short text takes the place of an earlier dictionary, so that any write to the final path
  // shows. The list of names is taken after it, with words.dql included.
  Overwrite(folder.Path("words.dql").string(), "earlier");
  const std::set<std::string> names = folder.Names();
  std::uint64_t call = 1;
  // Round n lets n-1 checked calls succeed and fails the nth. The loop needs no count of the
  // calls: the first round whose fault does not fire has run past the last of them.
  for (;; ++call) {
    faults::ToolFileCalls().FailCall(call, EIO);
    const ToolRun run = Qlimport({ifo});
    const bool fired = faults::ToolFileCalls().Fired();
    // The fault is cleared before anything is checked, so that it cannot stay set for a later run.
    faults::ToolFileCalls().Disarm();
    // Nothing was failed in this round, so it must succeed and replace the earlier text with the
    // same bytes as the first run.
    if (!fired) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(ReadFileBytes(folder.Path("words.dql")), good);
      break;
    }
    SCOPED_TRACE("failed call " + std::to_string(call));
    EXPECT_EQ(run.status, 1);
    // Whichever call failed, the message starts by saying what could not be done and carries the
    // system's text for EIO.
    EXPECT_EQ(run.errors.rfind("qlimport: cannot ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("Input/output error"), std::string::npos) << run.errors;
    EXPECT_EQ(ReadFileBytes(folder.Path("words.dql")), "earlier");
    // The same set of names means that the scratch file is gone too.
    EXPECT_EQ(folder.Names(), names);
  }
  // The count ends one above the number of checked calls, so this asks for at least ten of them.
  // If the seam were not connected, the loop would stop at 1 having tested nothing.
  EXPECT_GT(call, 10u);  // the import's reads as well as the compile's
}

// An entry several times larger than the memory the import may take imports whole: the
// reading streams it onto the scratch file, the compile reads it from there in pieces.
TEST(Qlimport, AnEntryManyTimesItsMemoryImportsWhole) {
  if (!ADDRESS_SPACE_CAN_BE_LIMITED) {
    GTEST_SKIP() << "a sanitizer reserves the address space a bound would need";
  }
  // This is 24 MiB. The loop below grows the definition to at least five times that, 120 MiB, so
  // no step of the import can hold it whole.
  constexpr std::size_t HEADROOM = std::size_t{24} << 20;
  std::string definition;
  while (definition.size() < 5 * HEADROOM) {
    definition += "a long definition, ";
  }
  // A distinct ending makes a definition that lost its tail differ from one that is whole.
  definition += "end";
  const TemporaryFolder folder;
  // The short entries on both sides show that reading and writing pick up correctly before and
  // after the long one.
  const std::string tab = folder.WriteFile("big.tab", "a\tb\nbig\t" + definition + "\nz\ty\n");
  const std::string output = folder.Path("big.dql").string();
  const ToolRun run = RunWithLimitedMemory(HEADROOM, [&](std::ostream& errors) {
    std::ostringstream out;
    return RunQlimport({"-o", output, tab}, out, errors, false);
  });
  ASSERT_EQ(run.status, 0) << run.errors;
  // Reading back happens outside the memory bound, because it holds the whole definition at once.
  const ReadBack read = ReadDictionary(output);
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[0], (std::pair<std::string, std::string>("a", "b")));
  EXPECT_EQ(read.entries[1].first, "big");
  // EXPECT_EQ would print both strings on a failure, well over 200 MiB, so the comparison is made
  // first and only its result is tested.
  EXPECT_TRUE(read.entries[1].second == definition) << "the long definition is not whole";
  EXPECT_EQ(read.entries[2], (std::pair<std::string, std::string>("z", "y")));
}

TEST(Qlimport, ATerminalGetsTheSummaryAndCutsAreWarnedOfAlways) {
  const TemporaryFolder folder;
  const std::string tab = folder.WriteFile("words.tab", "a\tb\nempty\t\nc\td\nc\te\n");
  const std::string longTitle(200, 't');
  const ToolRun plain = Qlimport({"--title", longTitle, tab});
  // Both runs write the same words.dql, so the size measured below is that of this second run.
  // Only the terminal flag differs between them: the warning appears in both, the summary in this
  // one alone.
  const ToolRun terminal = Qlimport({"--title", longTitle, tab}, true);
  const std::string cut = "qlimport: warning: the title was cut to 127 bytes (of 200)\n";
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.errors, cut);
  EXPECT_EQ(terminal.status, 0);
  const std::uint64_t bytes = fs::file_size(folder.Path("words.dql"));
  // The closing note is built with the tool's own function and the real environment, because its
  // text depends on where the file lies and on the variables set.
  EXPECT_EQ(terminal.errors, cut + "qlimport: 3 entries written to " +
                                 folder.Path("words.dql").string() + " (" + std::to_string(bytes) +
                                 " bytes) from " + tab +
                                 "\n"
                                 "qlimport: 1 headword made unique by appended spaces\n"
                                 "qlimport: 1 entry left out: 1 with an empty definition\n"
                                 "qlimport:   line 2: an empty definition\n"
                                 "qlimport: " +
                                 WhereToPutNote(folder.Path("words.dql"), std::getenv));
}

}  // namespace
}  // namespace quillory
