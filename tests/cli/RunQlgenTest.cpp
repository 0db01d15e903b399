/*
 * Runs qlgen's command line inside the test process, with string streams for its output and
 * errors, and compares the status, the texts and the files left behind. Most tests set up one
 * situation each: bad arguments, a source or dictionary path that cannot be used, an empty source,
 * a complete run. The last one arms a fault at the first checked operation, then the second and so
 * on, until a run finishes before its fault is due.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "cli/RunQlgen.h"
#include "io/IoFaults.h"
#include "job/CompileSource.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;

const std::string BANNER = "Quillory Dictionary Generator\nVersion : 0.5\nBuild   : 20081008\n\n";
const std::string USAGE = "Usage:\n\tqlgen sourcefile [-i] [-gbk]\n\t\t-i\tIgnore case\n";
// With the banner this is all that a finished run prints: four line ends there and five here make
// nine lines.
const std::string PROGRESS = "Sorting...\nCompressing...\nWriting...\n\nDone!\n";

struct RunResult {
  int status;
  std::string out;
  std::string errors;
};

RunResult RunWith(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream errors;
  const int status = RunQlgen(arguments, out, errors);
  return {status, out.str(), errors.str()};
}

TEST(RunQlgen, WithoutArgumentsPrintsUsage) {
  const RunResult run = RunWith({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BANNER + USAGE);
  EXPECT_EQ(run.errors, "");
}

TEST(RunQlgen, UnreadableSourcePrintsUsageAndLeavesExistingDictionary) {
  const TemporaryFolder folder;
  const std::string missing = folder.Path("missing.txt").string();
  // An earlier dictionary lies in place, so a run that emptied its output before finding the
  // source missing would show.
  folder.WriteFile("missing.txt.dql", "keep me");
  const RunResult run = RunWith({missing});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BANNER + USAGE);
  EXPECT_EQ(ReadFileBytes(missing + ".dql"), "keep me");
}

TEST(RunQlgen, OptionFirstIsTakenAsTheSourcePath) {
  // The first argument is the source whatever it looks like, so the run looks for a file named -i,
  // and words.txt does not stand in for it.
  const RunResult run = RunWith({"-i", "words.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BANNER + USAGE);
}

// The source itself can be read, so it is the dictionary beside it that stops the run.
TEST(RunQlgen, SourceInAFolderWithoutRoomForFilesPrintsUsage) {
  // No one, root included, creates files among the kernel's process information.
  const RunResult run = RunWith({"/proc/version"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BANNER + USAGE);
  EXPECT_FALSE(std::filesystem::exists("/proc/version.dql"));
}

TEST(RunQlgen, DictionaryPathThatIsAFolderPrintsUsage) {
  // Works for root as well: no one can open a folder for writing.
  const TemporaryFolder folder;
  // The source is a good one, which leaves the dictionary path as the only reason to fail.
  const std::string source = folder.WriteFile("words.txt", "T\nD\na\nb\n");
  std::filesystem::create_directory(source + ".dql");
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BANNER + USAGE);
  EXPECT_TRUE(std::filesystem::is_directory(source + ".dql"));
}

TEST(RunQlgen, SourceWithoutEntriesLeavesEmptyDictionary) {
  const TemporaryFolder folder;
  // Only blank lines follow the title and the description. That is no error: the run succeeds, and
  // the earlier dictionary gives way to a file of 0 bytes.
  const std::string source = folder.WriteFile("words.txt", "Title\nDescription\n\n\n");
  folder.WriteFile("words.txt.dql", "an earlier dictionary");
  const RunResult run = RunWith({source, "-i"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, BANNER + PROGRESS);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(std::filesystem::exists(source + ".dql"));
  EXPECT_EQ(std::filesystem::file_size(source + ".dql"), 0U);
}

TEST(RunQlgen, CompleteRunPrintsNineLinesAndWritesTheDictionary) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "T\nD\na\nb\n");
  folder.WriteFile("words.txt.dql", std::string(1000, 'x'));  // replaced, not appended to
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, BANNER + PROGRESS);
  EXPECT_EQ(run.errors, "");
  // The exact size also shows that none of the 1000 earlier bytes are left behind the new ones.
  EXPECT_EQ(std::filesystem::file_size(source + ".dql"), 45U);
}

TEST(RunQlgen, DirectoryAsSourceFailsWithMessageAndNoDictionary) {
  const TemporaryFolder folder;
  const std::string source = folder.Path("words.txt").string();
  std::filesystem::create_directory(source);
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 1);
  // A directory can be opened for reading, and only the read fails. The run is then past its
  // start-up checks, so it has printed its first step and reports a message instead of the usage.
  EXPECT_EQ(run.out, BANNER + "Sorting...\n");
  EXPECT_EQ(run.errors, "qlgen: cannot read " + source + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(source + ".dql"));
}

TEST(RunQlgen, WarnsAboutTitleBytesThatCannotBeStored) {
  const TemporaryFolder folder;
  // The literal is split because a hex escape takes in every hex digit after it, and the B would
  // become part of the escape.
  const std::string source = folder.WriteFile("words.txt",
                                              "A\xF5"
                                              "B\xF5\nD\na\nb\n");
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "qlgen: warning: dropped 2 title byte(s) of value 0xF5, which the dictionary file "
            "cannot store\n");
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
  const Case cases[] = {
      {"no earlier dictionary", nullptr, nullptr},
      {"earlier dictionary", "words.txt.dql", nullptr},
      {"link to an earlier dictionary", "elsewhere/old.dql", "elsewhere/old.dql"},
      {"link to a device", nullptr, "/dev/null"},
  };
  std::string sourceText = "Title\nDescription\n";
  for (int i = 0; i < 300; ++i) {
    // 7919 shares no factor with 1000, so the 300 headwords all differ, and they come out of
    // order: word0, word919, word838.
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
    // Where the dictionary's bytes end up: for the link to an earlier dictionary this is the
    // link's target, so the checks below look at the target itself.
    const std::string written =
        start.earlierFile != nullptr ? folder.Path(start.earlierFile).string() : source + ".dql";
    // Taken once the link and the earlier file are in place, as the state that each failed run
    // must leave.
    const auto namesBefore = [&] {
      if (start.earlierFile != nullptr) {
        folder.WriteFile(start.earlierFile, OLD);
        // A mode that a newly made file would hardly get by default, so a dictionary that was
        // replaced and not restored is noticed.
        std::filesystem::permissions(written, std::filesystem::perms(0604));
      }
      return folder.Names();
    }();

    std::uint64_t call = 1;
    // Each round fails one operation later than the last. A run with fewer operations than call
    // never meets its fault, and that ends the loop.
    for (;; ++call) {
      if (start.earlierFile != nullptr) {
        // Puts the text back before each run, while the mode is set only once, above.
        folder.WriteFile(start.earlierFile, OLD);
      }
      io_faults::FailCall(call, ENOSPC);
      const RunResult run = RunWith({source});
      // Asked before disarming, since disarming a fault seam also clears its record of having
      // fired.
      const bool fired = io_faults::Fired();
      io_faults::Disarm();
      if (!fired) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, BANNER + PROGRESS);
        // The undisturbed run must write the same bytes as compiling the same text in memory.
        const std::vector<std::uint8_t> compiled = CompileSource(sourceText, 0);
        // What went to the device cannot be read back.
        if (!device) {
          EXPECT_EQ(ReadFileBytes(written), std::string(compiled.begin(), compiled.end()));
        }
        break;
      }
      SCOPED_TRACE("failed call " + std::to_string(call));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(folder.Names(), namesBefore);  // no temporary file left, nothing made
      if (start.earlierFile != nullptr) {
        EXPECT_EQ(ReadFileBytes(written), OLD);
        EXPECT_EQ(std::filesystem::status(written).permissions(), std::filesystem::perms(0604));
      }
      if (run.errors.empty()) {
        EXPECT_EQ(run.out, BANNER + USAGE);  // one of the checks and opens at start-up
      } else {
        EXPECT_EQ(run.errors.rfind("qlgen: cannot ", 0), 0U) << run.errors;
        // The system's text for the injected ENOSPC: the message must carry the error of the
        // failed call, not one from cleaning up after it.
        EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
        EXPECT_EQ(run.out.find("Done!"), std::string::npos);
      }
    }
    // The loop ends one past the last operation, so this asks for at least 10 of them.
    EXPECT_GT(call, 10U);  // the run goes through many checked operations
  }
}

}  // namespace
}  // namespace quillory
