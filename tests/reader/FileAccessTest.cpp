// How the reader meets a file that changes under it or arrives through a pipe: a mapped file
// cut short gives errors, not a dead process; a stream is read no further than it can matter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "format/DictionaryFormat.h"
#include "reader/MappingWatch.h"
#include "reader/support/PlainModel.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"
#include "support/ChildProcesses.h"
#include "support/Prerequisite.h"

namespace quillory::reader {
namespace {

using testing::Bytes;
using testing::TempFile;

// Many entries with long definitions, so the file spans many pages.
Bytes ManyPages() {
  testing::DictionaryPlan plan;
  std::vector<Entry> entries;
  for (int i = 0; i < 400; ++i) {
    entries.push_back({"word" + std::to_string(1000 + i), std::string(600, 'a' + i % 26)});
  }
  plan.entries = testing::CompilerOrder(entries, false);
  return testing::BuildDictionary(plan);
}

bool SaysCut(const ReadError& error) {
  return error.kind == ErrorKind::System &&
         error.message.find("became shorter while it was open") != std::string::npos;
}

TEST(MappedFileCutShort, EveryCallAnswersWithAnErrorAndTheProcessLives) {
  const Bytes bytes = ManyPages();
  ASSERT_GT(bytes.size(), 4u * 4096);
  // Opened mapped, or read with pread and then Mapped(): the mapping is watched either way.
  for (const bool afterPread : {false, true}) {
    for (const off_t kept : {off_t{0}, off_t{4096}}) {
      const TempFile file(bytes);
      auto opened = afterPread ? Dictionary::Open(file.Path(), FileAccess::Pread).Value().Mapped()
                               : Dictionary::Open(file.Path(), FileAccess::Map);
      ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
      const Dictionary& dictionary = opened.Value();
      ASSERT_TRUE(dictionary.Verify().Ok());
      ASSERT_EQ(truncate(file.Path().c_str(), kept), 0);

      const std::uint32_t last = dictionary.EntryCount() - 1;
      auto entry = dictionary.ReadEntry(last);
      ASSERT_FALSE(entry.Ok()) << "kept " << kept;
      EXPECT_TRUE(SaysCut(entry.Error())) << entry.Error().Describe();
      EXPECT_GE(entry.Error().position, static_cast<std::uint64_t>(kept));
      // Once cut, nothing read from the file is trusted, even where the page is still there.
      auto verified = dictionary.Verify();
      ASSERT_FALSE(verified.Ok());
      EXPECT_TRUE(SaysCut(verified.Error())) << verified.Error().Describe();
      auto found = dictionary.Find("word1000");
      ASSERT_FALSE(found.Ok());
      EXPECT_TRUE(SaysCut(found.Error()));
      std::uint32_t visits = 0;
      auto walked = dictionary.ForEach(dictionary.All(), [&](std::uint32_t, const EntryView&) {
        ++visits;
        return true;
      });
      ASSERT_FALSE(walked.Ok());
      EXPECT_TRUE(SaysCut(walked.Error()));
      EXPECT_EQ(visits, 0u);
    }
  }
}

TEST(MappedFileCutShort, AFaultOutsideEveryDictionaryStillEndsTheProcess) {
  const TempFile file(ManyPages());
  auto opened = Dictionary::Open(file.Path(), FileAccess::Map);  // installs the handler
  ASSERT_TRUE(opened.Ok());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A mapping of the process's own, cut short: its fault is not the reader's to mend.
    const std::string path = file.Path() + ".other";
    const int other = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (other < 0 || ftruncate(other, 8192) != 0)
      _exit(3);
    auto* bytes = static_cast<volatile char*>(mmap(nullptr, 8192, PROT_READ, MAP_SHARED, other, 0));
    if (ftruncate(other, 0) != 0)
      _exit(4);
    const char byte = bytes[4096];
    _exit(byte == 0 ? 5 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The read never returned: the fault went on to the handler there before (the address
  // sanitizer's, which reports it and exits) or to the default action.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 3)
      << "exited with " << WEXITSTATUS(status);
#if !defined(__SANITIZE_ADDRESS__)
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGBUS);
#endif
}

// The programs of the project end with a message and status 2, whether the file is cut to
// nothing or within a page, whose rest then reads as zeros without any fault.
TEST(MappedFileCutShort, QlreadDumpEndsWithAMessage) {
  const std::string qlread = quillory::testing::BuiltProgram("qlread");
  QUILLORY_REQUIRE(!qlread.empty(), "QUILLORY_BIN_DIR is not set");
  const Bytes bytes = ManyPages();
  for (const std::uint64_t cutTo : {std::uint64_t{0}, bytes.size() / 2 / 4096 * 4096 + 1000}) {
    SCOPED_TRACE("cut to " + std::to_string(cutTo));
    const TempFile file(bytes);
    int out[2];
    int err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      execl(qlread.c_str(), "qlread", "--dump", file.Path().c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // The dump fills the pipe and waits; cut the file then, and let it go on.
    char first[4096];
    ASSERT_GT(read(out[0], first, sizeof first), 0);
    ASSERT_EQ(truncate(file.Path().c_str(), static_cast<off_t>(cutTo)), 0);
    quillory::testing::ReadToEnd(out[0]);
    const std::string errors = quillory::testing::ReadToEnd(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(errors.find("became shorter while it was open"), std::string::npos) << errors;
  }
}

// A dictionary that arrives through a pipe followed by endless zeros is refused once its last
// entry is seen to end before the bytes do, after a few MiB, not after 4 GiB.
TEST(StreamedDictionary, EndlessBytesAfterTheLastEntryAreNotReadOn) {
  const Bytes bytes = ManyPages();
  int data[2];
  int report[2];
  ASSERT_EQ(pipe(data), 0);
  ASSERT_EQ(pipe(report), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    signal(SIGPIPE, SIG_IGN);  // a write after the reader has gone fails with EPIPE instead
    close(data[0]);
    close(report[0]);
    std::uint64_t written = 0;
    ssize_t now = write(data[1], bytes.data(), bytes.size());
    const std::vector<char> zeros(1 << 16, 0);
    while (now > 0 && written < (std::uint64_t{1} << 32)) {
      written += static_cast<std::uint64_t>(now);
      now = write(data[1], zeros.data(), zeros.size());
    }
    [[maybe_unused]] const ssize_t told = write(report[1], &written, sizeof written);
    _exit(0);
  }
  close(data[1]);
  close(report[1]);
  {
    auto opened = Dictionary::Open("/dev/fd/" + std::to_string(data[0]));
    close(data[0]);
    ASSERT_FALSE(opened.Ok());
    EXPECT_EQ(opened.Error().kind, ErrorKind::DamagedEntry) << opened.Error().Describe();
    EXPECT_NE(opened.Error().message.find("entry 399"), std::string::npos)
        << opened.Error().Describe();
  }
  std::uint64_t written = 0;
  ASSERT_EQ(read(report[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
  close(report[0]);
  waitpid(writer, nullptr, 0);
  EXPECT_LT(written, std::uint64_t{8} << 20);
}

// A dictionary read whole from a pipe is the same dictionary as the file.
TEST(StreamedDictionary, AWholeDictionaryThroughAPipeOpens) {
  const Bytes bytes = ManyPages();
  int data[2];
  ASSERT_EQ(pipe(data), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(data[0]);
    const bool whole =
        write(data[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    _exit(whole ? 0 : 1);
  }
  close(data[1]);
  auto opened = Dictionary::Open("/dev/fd/" + std::to_string(data[0]));
  close(data[0]);
  waitpid(writer, nullptr, 0);
  ASSERT_TRUE(opened.Ok()) << opened.Error().Describe();
  EXPECT_EQ(opened.Value().Info().fileSize, bytes.size());
  EXPECT_TRUE(opened.Value().Verify().Ok());
}

}  // namespace
}  // namespace quillory::reader
