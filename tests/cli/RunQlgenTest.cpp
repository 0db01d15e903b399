#include "cli/RunQlgen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "io/IoFaults.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;

const std::string kBanner =
    "Quillory Dictionary Generator\nVersion : 0.5\nBuild   : 20081008\n\n";
const std::string kUsage = "Usage:\n\tqlgen sourcefile [-i] [-gbk]\n\t\t-i\tIgnore case\n";
const std::string kProgress = "Sorting...\nCompressing...\nWriting...\n\nDone!\n";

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
  EXPECT_EQ(run.out, kBanner + kUsage);
  EXPECT_EQ(run.errors, "");
}

TEST(RunQlgen, UnreadableSourcePrintsUsageAndLeavesExistingDictionary) {
  const TemporaryFolder folder;
  const std::string missing = folder.Path("missing.txt").string();
  folder.WriteFile("missing.txt.dql", "keep me");
  const RunResult run = RunWith({missing});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + kUsage);
  EXPECT_EQ(ReadFileBytes(missing + ".dql"), "keep me");
}

TEST(RunQlgen, OptionFirstIsTakenAsTheSourcePath) {
  const RunResult run = RunWith({"-i", "words.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + kUsage);
}

TEST(RunQlgen, SourceInAFolderWithoutRoomForFilesPrintsUsage) {
  // No one, root included, creates files among the kernel's process information.
  const RunResult run = RunWith({"/proc/version"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + kUsage);
  EXPECT_FALSE(std::filesystem::exists("/proc/version.dql"));
}

TEST(RunQlgen, DictionaryPathThatIsAFolderPrintsUsage) {
  // Works for root as well: no one can open a folder for writing.
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "T\nD\na\nb\n");
  std::filesystem::create_directory(source + ".dql");
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + kUsage);
  EXPECT_TRUE(std::filesystem::is_directory(source + ".dql"));
}

TEST(RunQlgen, SourceWithoutEntriesLeavesEmptyDictionary) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "Title\nDescription\n\n\n");
  const RunResult run = RunWith({source, "-i"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + kProgress);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(std::filesystem::exists(source + ".dql"));
  EXPECT_EQ(std::filesystem::file_size(source + ".dql"), 0U);
}

TEST(RunQlgen, CompleteRunPrintsNineLinesAndWritesTheDictionary) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "T\nD\na\nb\n");
  folder.WriteFile("words.txt.dql", std::string(1000, 'x'));  // truncated, not appended to
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + kProgress);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(std::filesystem::file_size(source + ".dql"), 45U);
}

TEST(RunQlgen, DirectoryAsSourceFailsWithMessageAndNoDictionary) {
  const TemporaryFolder folder;
  const std::string source = folder.Path("words.txt").string();
  std::filesystem::create_directory(source);
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + "Sorting...\n");
  EXPECT_EQ(run.errors, "qlgen: cannot read " + source + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(source + ".dql"));
}

TEST(RunQlgen, WarnsAboutTitleBytesThatCannotBeStored) {
  const TemporaryFolder folder;
  const std::string source = folder.WriteFile("words.txt", "A\xF5" "B\xF5\nD\na\nb\n");
  const RunResult run = RunWith({source});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "qlgen: warning: dropped 2 title byte(s) of value 0xF5, which the dictionary file "
            "cannot store\n");
}

// Fails every checked file operation of a run in turn, the opens at start-up included.
TEST(RunQlgen, EveryFailedFileOperationEndsTheRunWithoutADictionary) {
  const TemporaryFolder folder;
  std::string sourceText = "Title\nDescription\n";
  for (int i = 0; i < 300; ++i) {
    sourceText += "word" + std::to_string(i * 7919 % 1000) + "\ndefinition " + std::to_string(i) + "\n";
  }
  const std::string source = folder.WriteFile("words.txt", sourceText);
  const std::string dictionary = source + ".dql";

  std::uint64_t call = 1;
  for (;; ++call) {
    std::filesystem::remove(dictionary);
    io_faults::FailCall(call, ENOSPC);
    const RunResult run = RunWith({source});
    const bool fired = io_faults::Fired();
    io_faults::Disarm();
    if (!fired) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, kBanner + kProgress);
      break;
    }
    SCOPED_TRACE("failed call " + std::to_string(call));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dictionary));
    if (run.errors.empty()) {
      EXPECT_EQ(run.out, kBanner + kUsage);  // one of the two opens at start-up
    } else {
      EXPECT_EQ(run.errors.rfind("qlgen: cannot ", 0), 0U) << run.errors;
      EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
      EXPECT_EQ(run.out.find("Done!"), std::string::npos);
    }
  }
  EXPECT_GT(call, 10U);  // the run goes through many checked operations
}

}  // namespace
}  // namespace quillory
