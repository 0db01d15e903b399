#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "job/CompileSource.h"
#include "qlgen/RunQlgen.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"

namespace quillory {
namespace {

using testing::ADDRESS_SPACE_CAN_BE_LIMITED;
using testing::ToolRun;

// Runs qlgen on `source` in a child whose address space may grow by `headroomBytes` at most.
ToolRun RunQlgenInLimitedChild(const std::string& source, std::size_t headroomBytes) {
  return testing::RunWithLimitedMemory(headroomBytes, [&](std::ostream& errors) {
    std::ostringstream out;
    return RunQlgen({source}, out, errors);
  });
}

// Runs qlgen in a child whose address space leaves no room for the source's long line.
TEST(RunQlgen, AllocationThatCannotBeMetEndsTheRunWithoutADictionary) {
  if (!ADDRESS_SPACE_CAN_BE_LIMITED) {
    GTEST_SKIP() << "address space cannot be limited under a sanitizer";
  }
  const testing::TemporaryFolder folder;
  const std::string source =
      folder.WriteFile("words.txt", "T\nD\n" + std::string(80 << 20, 'x') + "\ndefinition\n");
  const ToolRun run = RunQlgenInLimitedChild(source, 64 << 20);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "qlgen: out of memory\n");
  EXPECT_FALSE(std::filesystem::exists(source + ".dql"));
}

struct PlacedBytes {
  std::uint64_t at;
  std::string bytes;
};

// A file of `length` bytes, all 0x00 but the placed ones. The zeros are left as holes, so a
// file of hundreds of megabytes costs no disk space and no time to write.
void WriteSparseFile(const std::string& path, std::uint64_t length,
                     const std::vector<PlacedBytes>& placed) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, static_cast<off_t>(length)), 0);
  for (const PlacedBytes& bytes : placed) {
    ASSERT_EQ(pwrite(file, bytes.bytes.data(), bytes.bytes.size(), static_cast<off_t>(bytes.at)),
              static_cast<ssize_t>(bytes.bytes.size()));
  }
  ASSERT_EQ(close(file), 0);
}

struct LongHeaderCase {
  std::string name;
  std::uint64_t length;
  std::vector<PlacedBytes> placed;
  std::string errors;
  std::string sameDictionaryAs;  // a short source that must give the same file
};

// Header lines hundreds of megabytes long compile in a child that has 64 MiB to spare, and
// give the file their first bytes give, with every unstorable byte of the line counted.
TEST(RunQlgen, HeaderLinesOfAnyLengthAreReadInBoundedMemory) {
  if (!ADDRESS_SPACE_CAN_BE_LIMITED) {
    GTEST_SKIP() << "address space cannot be limited under a sanitizer";
  }
  constexpr std::uint64_t LINE_BYTES = 150 << 20;
  const std::string shortTitle(127, '\0');
  const std::string shortDescription(1023, '\0');
  const std::string entries = "word\ndefinition\n";
  const std::uint64_t descriptionStart = 3 + LINE_BYTES + 2;
  const std::uint64_t entriesStart = descriptionStart + LINE_BYTES + 1;
  const std::vector<LongHeaderCase> cases = {
      {"mark, long title ending in CR LF with unstorable bytes before and after the cut, long "
       "description",
       entriesStart + entries.size(),
       {{0, "\xEF\xBB\xBF"},
        {3 + 5, "\xF5"},
        {3 + 500, "\xF5"},
        {3 + (100 << 20), "\xF5\xF5"},
        {3 + LINE_BYTES, "\r\n"},
        {descriptionStart + LINE_BYTES, "\n"},
        {entriesStart, entries}},
       "qlgen: warning: dropped 4 title byte(s) of value 0xF5, which the dictionary file cannot "
       "store\n",
       shortTitle + "\n" + shortDescription + "\n" + entries},
      {"a first line that never ends", 2 * LINE_BYTES, {}, "NO ENTRIES", ""},
  };
  for (const LongHeaderCase& c : cases) {
    const testing::TemporaryFolder folder;
    const std::string source = folder.Path("words.txt").string();
    WriteSparseFile(source, c.length, c.placed);
    const ToolRun run = RunQlgenInLimitedChild(source, 64 << 20);
    EXPECT_EQ(run.status, 0) << c.name;
    const std::string expectedErrors =
        c.errors == std::string("NO ENTRIES")
            ? "qlgen: warning: no entries: " + source +
                  ".dql is an empty dictionary (0 bytes); the source holds no headword and "
                  "definition lines\n"
            : c.errors;
    EXPECT_EQ(run.errors, expectedErrors) << c.name;
    EXPECT_TRUE(std::filesystem::exists(source + ".dql")) << c.name;
    const std::vector<std::uint8_t> expected = CompileSource(c.sameDictionaryAs, 0);
    // Compared whole, not printed: the file is mostly a kilobyte of masked zeros.
    EXPECT_TRUE(testing::ReadFileBytes(source + ".dql") ==
                std::string(expected.begin(), expected.end()))
        << c.name << ": not the short source's dictionary";
  }
}

}  // namespace
}  // namespace quillory
