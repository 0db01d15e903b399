// The real programs at the edges of a process: closed standard descriptors, signals that end
// them, a file size limit, a FIFO whose reader leaves, a standard output that fails, and a
// compile that finds no entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quillory/reader.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qlgen/RunQlgen.h"
#include "support/ChildProcesses.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;

struct Child {
  pid_t pid = -1;
  int out = -1;     // the child's standard output, or -1
  int errors = -1;  // its standard error, or -1
};

// Starts program with args; prepare runs in the child just before exec (descriptors, limits).
Child Start(
    const std::string& program, const std::vector<std::string>& args,
    const std::function<void()>& prepare = [] {}) {
  int out[2];
  int errors[2];
  if (pipe(out) != 0 || pipe(errors) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(out[0]);
    close(errors[0]);
    close(out[1]);
    close(errors[1]);
    prepare();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(errors[1]);
  return {pid, out[0], errors[0]};
}

// Waits for the child, at most `limit`; kills it and fails when it does not end by then.
int WaitFor(pid_t pid, std::chrono::milliseconds limit = 20000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return status;
}

struct Finished {
  int status = -1;  // the wait status
  std::string out;
  std::string errors;
};

Finished Finish(const Child& child) {
  Finished run;
  std::thread errorReader([&] { run.errors = testing::ReadToEnd(child.errors); });
  run.out = testing::ReadToEnd(child.out);
  errorReader.join();
  close(child.out);
  close(child.errors);
  run.status = WaitFor(child.pid);
  return run;
}

bool Verifies(const std::string& path) {
  auto dictionary = Dictionary::Open(path);
  return dictionary.Ok() && dictionary.Value().Verify().Ok();
}

const char SOURCE[] = "Title\nDescription\nduck\na bird\ncow\nan animal\n";

class ProcessBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    qlgen = testing::BuiltProgram("qlgen");
    qlread = testing::BuiltProgram("qlread");
    QUILLORY_REQUIRE(!qlgen.empty() && !qlread.empty(), "QUILLORY_BIN_DIR is not set");
  }
  std::string qlgen;
  std::string qlread;
  testing::TemporaryFolder folder;
};

// With standard error (and input) closed at start, the warnings must not land in the
// dictionary, which the program would otherwise open on descriptor 2.
TEST_F(ProcessBoundary, ClosedStandardDescriptorsAreNotTakenByFiles) {
  const std::string source = folder.WriteFile("f5.txt", "Ti\xF5tle\nDesc\nduck\na bird\n");
  for (const std::vector<int>& closed : {std::vector<int>{0, 2}, std::vector<int>{1}}) {
    const Finished run = Finish(Start(qlgen, {source}, [&] {
      for (const int descriptor : closed)
        close(descriptor);
    }));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
    EXPECT_TRUE(Verifies(source + ".dql")) << "descriptors closed: " << closed.size();
  }
  // qlread with all three closed: /dev/null holds them, so the dictionary it opens takes none
  // of them, but the answer it was asked for went nowhere, which is a failure (status 2).
  const Finished read = Finish(Start(qlread, {source + ".dql", "duck"}, [] {
    close(0);
    close(1);
    close(2);
  }));
  ASSERT_TRUE(WIFEXITED(read.status));
  EXPECT_EQ(WEXITSTATUS(read.status), 2);
  EXPECT_TRUE(Verifies(source + ".dql"));
}

// Every signal that ends the process removes the unfinished dictionary first. The source is a
// FIFO that is never finished, so the run is under way when the signal comes.
TEST_F(ProcessBoundary, EverySignalThatEndsTheRunRemovesTheTemporaryFile) {
  const std::string fifo = folder.Path("words.txt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const int signalNumber : {SIGXCPU, SIGQUIT, SIGUSR1, SIGALRM, SIGABRT, SIGRTMIN + 1}) {
    const Child child = Start(qlgen, {fifo});
    const int feed = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    ASSERT_EQ(write(feed, SOURCE, sizeof SOURCE - 1), static_cast<ssize_t>(sizeof SOURCE - 1));
    // The dictionary's temporary file appears once the source is open and read from.
    for (int wait = 0; wait < 500 && folder.Names().size() < 2; ++wait)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(folder.Names().size(), 2u) << "no temporary file appeared";
    kill(child.pid, signalNumber);
    const Finished run = Finish(child);
    close(feed);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "signal " << signalNumber;
    EXPECT_EQ(WTERMSIG(run.status), signalNumber);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"words.txt"}) << "signal " << signalNumber;
  }
}

// Past the file size limit a write fails with EFBIG and is reported as any failed write.
TEST_F(ProcessBoundary, AFileSizeLimitIsAWriteErrorNotASignal) {
  std::string text = "Title\nDescription\n";
  for (int i = 0; i < 20000; ++i)
    text +=
        "word" + std::to_string(i) + "\na definition of some length " + std::to_string(i) + "\n";
  const std::string source = folder.WriteFile("big.txt", text);
  const auto limit = [] {
    const rlimit size{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &size);
  };
  const Finished compile = Finish(Start(qlgen, {source}, limit));
  ASSERT_TRUE(WIFEXITED(compile.status)) << "signal " << WTERMSIG(compile.status);
  EXPECT_EQ(WEXITSTATUS(compile.status), 1);
  EXPECT_NE(compile.errors.find("File too large"), std::string::npos) << compile.errors;
  EXPECT_EQ(folder.Names(), std::set<std::string>{"big.txt"});

  const Finished whole = Finish(Start(qlgen, {source}));
  ASSERT_EQ(WEXITSTATUS(whole.status), 0);
  const std::string dump = folder.Path("dump.txt").string();
  const Finished read = Finish(Start(qlread, {"--dump", source + ".dql"}, [&] {
    limit();
    const int file = open(dump.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
  }));
  ASSERT_TRUE(WIFEXITED(read.status)) << "signal " << WTERMSIG(read.status);
  EXPECT_EQ(WEXITSTATUS(read.status), 2);
  EXPECT_NE(read.errors.find("qlread: write error: File too large"), std::string::npos)
      << read.errors;
}

// A FIFO as the dictionary is written write-only: when its reader leaves, qlgen ends.
TEST_F(ProcessBoundary, AFifoWhoseReaderLeavesEndsTheRun) {
  std::string text = "Title\nDescription\n";
  for (int i = 0; i < 20000; ++i)
    text += "word" + std::to_string(i) + "\ndefinition " + std::to_string(i) + "\n";
  const std::string source = folder.WriteFile("w.txt", text);
  const std::string fifo = source + ".dql";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Child child = Start(qlgen, {source});
  const int reader = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  char first[1000];
  std::size_t got = 0;
  while (got < sizeof first) {
    const ssize_t now = read(reader, first + got, sizeof first - got);
    ASSERT_GT(now, 0);
    got += static_cast<std::size_t>(now);
  }
  close(reader);
  const Finished run = Finish(child);
  ASSERT_NE(run.status, -1);
  EXPECT_TRUE(WIFSIGNALED(run.status) ? WTERMSIG(run.status) == SIGPIPE
                                      : WEXITSTATUS(run.status) == 1);
}

// qlgen checks its standard output to the end, as qlread does; the dictionary stays.
TEST_F(ProcessBoundary, AFailedStandardOutputIsStatusOneAndTheDictionaryStays) {
  const std::string source = folder.WriteFile("x.txt", SOURCE);
  const Finished run = Finish(Start(qlgen, {source}, [] {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
  }));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_EQ(run.errors, "qlgen: write error: No space left on device\n");
  EXPECT_TRUE(Verifies(source + ".dql"));
}

// A source with no usable pair still gives the empty dictionary, but never in silence.
TEST(EmptyDictionaryWarning, SaysHowManyPairsWereDroppedAndWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"T\nD\n", "the source holds no headword and definition lines"},
      {"", "the source holds no headword and definition lines"},
      {"T\nD\nduck\n\ncow\n\n\nmoo\n",
       "3 pairs dropped: 1 with an empty headword, 2 with an empty definition"},
  };
  for (const auto& [text, why] : cases) {
    testing::TemporaryFolder folder;
    const std::string source = folder.WriteFile("e.txt", text);
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(RunQlgen({source}, out, errors, false), 0);
    EXPECT_EQ(errors.str(), "qlgen: warning: no entries: " + source +
                                ".dql is an empty dictionary (0 bytes); " + why + "\n");
  }
}

}  // namespace
}  // namespace quillory
