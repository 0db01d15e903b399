/*
 * Checks qlgen's command line from the outside: exit status, standard output, messages and the
 * dictionary left at the source path plus ".dql". Three outcomes recur. A run refused at start-up
 * ends with status 1 and the usage text, a run that fails later ends with status 1 and a "cannot"
 * message, and a completed run ends with status 0 and the phase lines, even when it warns.
 * Expected dictionary bytes come from compiling the same text with CompileSource. The fault tests
 * arm one file call, run the tool, read whether the fault fired and disarm it, moving to the next
 * call until a run finishes without reaching the armed one.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "io/DictionaryPath.h"
#include "job/CompileSource.h"
#include "qlgen/QlgenOutput.h"
#include "qlgen/RunQlgen.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"
#include "sysfile/FaultSeam.h"

namespace quillory {
namespace {

using testing::Qlgen;
using testing::QLGEN_BANNER;
using testing::QLGEN_PHASES;
using testing::QLGEN_USAGE;
using testing::ToolRun;
using namespace std::string_literals;
using testing::ReadFileBytes;
using testing::TemporaryFolder;

TEST(RunQlgen, WithoutArgumentsPrintsUsage) {
  const ToolRun run = Qlgen({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);
  EXPECT_EQ(run.errors, "qlgen: no source file given\n");
}

// The old dictionary sits exactly where the output would go, so its unchanged text shows that the
// source is checked before the dictionary path is emptied.
TEST(RunQlgen, UnreadableSourcePrintsUsageAndLeavesExistingDictionary) {
  const TemporaryFolder folder;
  const std::string missing = folder.Path("missing.txt").string();
  folder.WriteFile("missing.txt.dql", "keep me");
  const ToolRun run = Qlgen({missing});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);
  EXPECT_EQ(ReadFileBytes(missing + ".dql"), "keep me");
}

// The first argument is the source path whatever it looks like, so the run looks for a file called
// "-i" and words.txt is not used in its place. The test relies on the working directory holding no
// file of that name.
TEST(RunQlgen, OptionFirstIsTakenAsTheSourcePath) {
  const ToolRun run = Qlgen({"-i", "words.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);
}

TEST(RunQlgen, SourceInAFolderWithoutRoomForFilesPrintsUsage) {
  // No one, root included, creates files among the kernel's process information.
  const ToolRun run = Qlgen({"/proc/version"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);
  EXPECT_FALSE(std::filesystem::exists("/proc/version.dql"));
}

TEST(RunQlgen, DictionaryPathThatIsAFolderPrintsUsage) {
  // Works for root as well: no one can open a folder for writing.
  const TemporaryFolder folder;
  // The source is a valid one-entry file, so the only thing that can stop this run is the folder
  // standing at the dictionary path.
  const std::string source = folder.WriteFile("words.txt", "T\nD\na\nb\n");
  std::filesystem::create_directory(source + ".dql");
  const ToolRun run = Qlgen({source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);
  EXPECT_TRUE(std::filesystem::is_directory(source + ".dql"));
}

TEST(RunQlgen, SourceWithoutEntriesLeavesEmptyDictionary) {
  const TemporaryFolder folder;
  // After the title and description come two empty lines, which form one pair with both halves
  // empty. It is counted once, under the empty headword, and not a second time for its definition.
  const std::string source = folder.WriteFile("words.txt", "Title\nDescription\n\n\n");
  folder.WriteFile("words.txt.dql", "an earlier dictionary");
  // An option after the path is accepted. Having no entries is a warning and not a failure: the
  // status stays 0 and the earlier dictionary is replaced by a file of 0 bytes.
  const ToolRun run = Qlgen({source, "-i"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_PHASES);
  EXPECT_EQ(run.errors, "qlgen: warning: no entries: " + source +
                            ".dql is an empty dictionary (0 bytes); 1 pair dropped: 1 with an "
                            "empty headword\n");
  EXPECT_TRUE(std::filesystem::exists(source + ".dql"));
  EXPECT_EQ(std::filesystem::file_size(source + ".dql"), 0U);
}

TEST(RunQlgen, CompleteRunPrintsNineLinesAndWritesTheDictionary) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "T\nD\na\nb\n");
  folder.WriteFile("words.txt.dql", std::string(1000, 'x'));  // replaced, not appended to
  const ToolRun run = Qlgen({source});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_PHASES);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(std::filesystem::file_size(source + ".dql"), 45U);
}

// A folder passes the start-up checks and fails only when it is read. That is why the output stops
// after "Sorting..." with a message naming the reason, where a missing source gives the usage
// text.
TEST(RunQlgen, DirectoryAsSourceFailsWithMessageAndNoDictionary) {
  const TemporaryFolder folder;
  const std::string source = folder.Path("words.txt").string();
  std::filesystem::create_directory(source);
  const ToolRun run = Qlgen({source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, QLGEN_BANNER + "Sorting...\n");
  EXPECT_EQ(run.errors, "qlgen: cannot read " + source + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(source + ".dql"));
}

TEST(RunQlgen, WarnsAboutTitleBytesThatCannotBeStored) {
  const TemporaryFolder folder;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // B would become part of the escape. The title holds two 0xF5 bytes, hence the count of 2 in the
  // warning.
  const std::string source = folder.WriteFile("words.txt",
                                              "A\xF5"
                                              "B\xF5\nD\na\nb\n");
  const ToolRun run = Qlgen({source});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "qlgen: warning: dropped 2 title byte(s) of value 0xF5, which the dictionary file "
            "cannot store\n");
}

// With a terminal for its messages, the run sums itself up after "Done!": standard output is
// the same either way, and without a terminal nothing is added.
TEST(RunQlgen, SumsUpTheRunOnlyForATerminal) {
  const TemporaryFolder folder;
  const std::string text =
      "Animals\nA few\n"
      "bee\ninsect\n"
      "\nno headword\n"  // line 5
      "ant\n\n"          // line 7
      "cat\r\nfeline\r\n"
      "d\0g\ncanine\n"  // line 11
      "bee\nbuzzes\n"
      "bee\nstings\n"
      "\nx\n\nx\n\nx\n\nx\n"  // lines 17, 19, 21, 23
      "eel\nfish\n"s;
  const std::string source = folder.WriteFile("animals.txt", text);
  const ToolRun plain = Qlgen({source});
  const ToolRun terminal = Qlgen({source}, true);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(terminal.status, 0);
  EXPECT_EQ(plain.out, QLGEN_BANNER + QLGEN_PHASES);
  EXPECT_EQ(terminal.out, plain.out);
  EXPECT_EQ(plain.errors, "");
  const std::uint64_t dictionaryBytes = CompileSource(text, 0).size();
  EXPECT_EQ(terminal.errors,
            "qlgen: 5 entries written to " + source + ".dql (" + std::to_string(dictionaryBytes) +
                " bytes) from " + source + " (" + std::to_string(text.size()) +
                " bytes)\n"
                "qlgen: 2 headwords made unique by appended spaces\n"
                "qlgen: 7 pairs dropped: 5 with an empty headword, 1 with an empty definition, 1 "
                "with a byte 0x00 or 0xFF\n"
                "qlgen:   line 5: an empty headword\n"
                "qlgen:   line 7: an empty definition\n"
                "qlgen:   line 11: a byte 0x00 or 0xFF\n"
                "qlgen:   line 17: an empty headword\n"
                "qlgen:   line 19: an empty headword\n"
                "qlgen:   (the first 5 shown)\n"
                "qlgen: 1 pair has an empty definition or a headword longer than its definition, "
                "the first on line 7; a line lost or added there shifts every pair after it\n"
                "qlgen: " +
                WhereToPutNote(source + ".dql", std::getenv));
}

TEST(RunQlgen, SummaryOfASourceWithoutEntries) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "T\nD\n");
  const ToolRun run = Qlgen({source}, true);
  EXPECT_EQ(run.status, 0);
  // The summary comes first and the warning last. With no pairs at all, the dropped line has no
  // list of reasons, and the warning speaks of missing lines instead of dropped pairs.
  EXPECT_EQ(run.errors, "qlgen: 0 entries written to " + source + ".dql (0 bytes) from " + source +
                            " (4 bytes)\n"
                            "qlgen: 0 headwords made unique by appended spaces\n"
                            "qlgen: 0 pairs dropped\n"
                            "qlgen: " +
                            WhereToPutNote(source + ".dql", std::getenv) +
                            "qlgen: warning: no entries: " + source +
                            ".dql is an empty dictionary (0 bytes); the source holds no headword "
                            "and definition lines\n");
}

// A byte 0x1A ends the input wherever it stands; when bytes follow it the run says so, with
// or without a terminal, and goes on with what came before it.
TEST(RunQlgen, WarnsWhenAByte0x1AEndsTheInputBeforeTheFileEnds) {
  struct EndCase {
    std::string name;
    std::string text;
    std::string warning;  // empty: none
    std::string sameAs;   // the source that gives the same dictionary
  };
  // The count covers what follows the 0x1A: in the first case a line end, e, a line end, f and a
  // line end make 5 bytes. A last line cut off without its line end still counts, so d remains the
  // definition of c, while in the last case c has no definition and yields no pair. Where the next
  // character is a hex digit, the literal is split to end the escape.
  const std::vector<EndCase> cases = {
      {"in an entry", "T\nD\na\nb\nc\nd\x1A\ne\nf\n",
       "qlgen: warning: a byte 0x1A on line 6 ended the input; the 5 bytes after it were not "
       "read\n",
       "T\nD\na\nb\nc\nd"},
      {"in the description",
       "T\nD\x1A"
       "a\nb\n",
       "qlgen: warning: a byte 0x1A on line 2 ended the input; the 4 bytes after it were not "
       "read\n",
       "T\nD"},
      {"one byte after it", "T\nD\na\nb\n\x1A\n",
       "qlgen: warning: a byte 0x1A on line 5 ended the input; the 1 byte after it was not read\n",
       "T\nD\na\nb\n"},
      {"last byte of the file", "T\nD\na\nb\n\x1A", "", "T\nD\na\nb\n"},
      {"last byte, after a headword", "T\nD\na\nb\nc\x1A", "", "T\nD\na\nb\n"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", c.text);
    const ToolRun run = Qlgen({source});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_PHASES);
    const std::vector<std::uint8_t> expected = CompileSource(c.sameAs, 0);
    // A source cut before its first pair compiles to the empty dictionary, which is said too.
    EXPECT_EQ(run.errors, c.warning + (expected.empty() ? "qlgen: warning: no entries: " + source +
                                                              ".dql is an empty dictionary (0 "
                                                              "bytes); the source holds no "
                                                              "headword and definition lines\n"
                                                        : ""));
    EXPECT_EQ(ReadFileBytes(source + ".dql"), std::string(expected.begin(), expected.end()));
    const ToolRun terminal = Qlgen({source}, true);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It holds trivially for the cases without a warning.
    EXPECT_EQ(terminal.errors.rfind(c.warning, 0), 0U) << "the warning comes before the summary";
  }
}

// The calls that count the bytes after a 0x1A and size the source for a terminal fail in turn
// like every other: the run ends with the reason and leaves nothing behind.
TEST(RunQlgen, FailedCallsOfATerminalRunWithA0x1AEndTheRun) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "T\nD\na\nb\n\x1A\nc\nd\n");
  // No dictionary exists yet, so until the run that succeeds the folder must hold the source
  // alone: neither a dictionary nor a leftover temporary file.
  const auto namesBefore = folder.Names();
  std::uint64_t call = 1;
  for (;; ++call) {
    faults::ToolFileCalls().FailCall(call, EIO);
    const ToolRun run = Qlgen({source}, true);
    const bool fired = faults::ToolFileCalls().Fired();
    faults::ToolFileCalls().Disarm();
    if (!fired) {
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.errors.find("the 5 bytes after it were not read"), std::string::npos);
      break;
    }
    SCOPED_TRACE("failed call " + std::to_string(call));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.Names(), namesBefore);
    // A failure at start-up gives no message. Otherwise the message is searched for anywhere in
    // the text, since the warning about the 0x1A may already stand before it.
    if (!run.errors.empty()) {
      EXPECT_NE(run.errors.find("qlgen: cannot "), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("Input/output error"), std::string::npos) << run.errors;
    }
  }
  // The loop stops at the first call number that was not reached, so a value above 10 means at
  // least 10 calls were failed. Without this check the test would also pass if no fault ever
  // fired.
  EXPECT_GT(call, 10U);
}

// Fails every checked file operation of a run in turn, the opens at start-up included, with
// the dictionary path leading nowhere yet, to an earlier dictionary, through a link to one, or
// to a device that is written directly.
TEST(RunQlgen, EveryFailedFileOperationEndsTheRunAndLeavesTheFolderAsItWas) {
  const std::string OLD = "an earlier dictionary";
  struct Case {
    const char* name;
    const char* earlierFile;  // holds OLD with mode 0604, when not null
    const char* link;         // where words.txt.dql links to, when not null
  };
  // In the third case the file and the link's target are the same path, so the old dictionary is
  // reached through words.txt.dql. The relative target is resolved from the folder that holds the
  // link.
  const Case cases[] = {
      {"no earlier dictionary", nullptr, nullptr},
      {"earlier dictionary", "words.txt.dql", nullptr},
      {"link to an earlier dictionary", "elsewhere/old.dql", "elsewhere/old.dql"},
      {"link to a device", nullptr, "/dev/null"},
  };
  std::string sourceText = "Title\nDescription\n";
  for (int i = 0; i < 300; ++i) {
    // 7919 and 1000 share no factor, so the 300 headwords are all different, and they come
    // unsorted: word0, word919, word838 and so on.
    sourceText +=
        "word" + std::to_string(i * 7919 % 1000) + "\ndefinition " + std::to_string(i) + "\n";
  }
  for (const Case& start : cases) {
    SCOPED_TRACE(start.name);
    const bool device = start.link != nullptr && std::string_view(start.link).starts_with("/dev/");
    const TemporaryFolder folder;
    const std::string source = folder.WriteFile("words.txt", sourceText);
    std::filesystem::create_directory(folder.Path("elsewhere"));
    if (start.link != nullptr) {
      std::filesystem::create_symlink(start.link, folder.Path("words.txt.dql"));
    }
    // The file that must hold the result: the link's target where there is an earlier file behind
    // a link, otherwise the path beside the source.
    const std::string written =
        start.earlierFile != nullptr ? folder.Path(start.earlierFile).string() : source + ".dql";
    // The names are taken after the earlier file is in place, so it belongs to the expected state.
    // Its mode is set only here, and the rewrites in the loop must keep it for the later check of
    // 0604 to hold.
    const auto namesBefore = [&] {
      if (start.earlierFile != nullptr) {
        folder.WriteFile(start.earlierFile, OLD);
        std::filesystem::permissions(written, std::filesystem::perms(0604));
      }
      return folder.Names();
    }();

    std::uint64_t call = 1;
    for (;; ++call) {
      if (start.earlierFile != nullptr) {
        folder.WriteFile(start.earlierFile, OLD);
      }
      faults::ToolFileCalls().FailCall(call, ENOSPC);
      const ToolRun run = Qlgen({source});
      const bool fired = faults::ToolFileCalls().Fired();
      faults::ToolFileCalls().Disarm();
      if (!fired) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_PHASES);
        const std::vector<std::uint8_t> compiled = CompileSource(sourceText, 0);
        // Nothing written to /dev/null can be read back, so for the device only the status and the
        // output are checked.
        if (!device) {
          EXPECT_EQ(ReadFileBytes(written), std::string(compiled.begin(), compiled.end()));
        }
        break;
      }
      SCOPED_TRACE("failed call " + std::to_string(call));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(folder.Names(), namesBefore);  // no temporary file left, nothing made
      if (start.earlierFile != nullptr) {
        // A failed run must leave the old content and the old mode, also when the file is reached
        // through the link.
        EXPECT_EQ(ReadFileBytes(written), OLD);
        EXPECT_EQ(std::filesystem::status(written).permissions(), std::filesystem::perms(0604));
      }
      if (run.errors.empty()) {
        EXPECT_EQ(run.out, QLGEN_BANNER + QLGEN_USAGE);  // one of the checks and opens at start-up
      } else {
        EXPECT_EQ(run.errors.rfind("qlgen: cannot ", 0), 0U) << run.errors;
        EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
        EXPECT_EQ(run.out.find("Done!"), std::string::npos);
      }
    }
    EXPECT_GT(call, 10U);  // the run goes through many checked operations
  }
}

}  // namespace
}  // namespace quillory
