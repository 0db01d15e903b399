// qlread's standard output checked to the last byte: the program run with its output on a full
// device, on a closed or read-only descriptor and into a pipe its reader closes; every write
// and the close failed in turn; and memory running out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "qlread/QlreadProcess.h"
#include "qlread/RunQlread.h"
#include "reader/support/TempFile.h"
#include "reader/support/TestDictionary.h"
#include "reader/support/WorkedExamples.h"
#include "support/ChildProcesses.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"
#include "sysfile/FaultSeam.h"

namespace quillory::qlread {

namespace {

namespace rt = reader::testing;

using quillory::testing::ADDRESS_SPACE_CAN_BE_LIMITED;
using quillory::testing::ToolRun;
using rt::Bytes;
using rt::TempFile;

// Sorted headwords "w00000", "w00001", ...; a dump of the source form writes about 40 bytes per
// entry, far more than the output buffer and a pipe hold together.
Bytes ManyEntries(std::size_t count) {
  rt::DictionaryPlan plan;
  plan.title = "Many";
  plan.description = "Numbered words";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    const std::string headword =
        "w" + std::string(5 - std::min<std::size_t>(5, number.size()), '0') + number;
    plan.entries.push_back({headword, "definition of word number " + number});
  }
  return rt::BuildDictionary(plan);
}

constexpr std::size_t MANY = 12000;

// The same file with its last entry damaged: a run that reaches that entry says so, so a run
// whose only message is the write error has stopped early.
Bytes ManyEntriesLastDamaged() {
  Bytes bytes = ManyEntries(MANY);
  bytes.back() ^= 0xFF;
  return bytes;
}

std::string ProgramPath() {
  return quillory::testing::BuiltProgram("qlread");
}

struct Child {
  pid_t pid = -1;
  int errors = -1;  // read end of the child's standard error
};

// Starts the program with standard output on outputDescriptor (closed when it is -1) and
// standard error on a pipe; SIGPIPE is ignored in the child when asked, as a parent's
// ignored signal would be.
Child Start(const std::vector<std::string>& args, int outputDescriptor, bool ignorePipeSignal) {
  const std::string program = ProgramPath();
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (ignorePipeSignal) {
      std::signal(SIGPIPE, SIG_IGN);
    }
    if (outputDescriptor < 0) {
      close(STDOUT_FILENO);
    } else {
      dup2(outputDescriptor, STDOUT_FILENO);
    }
    dup2(errorPipe[1], STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(errorPipe[1]);
  return {pid, errorPipe[0]};
}

struct Finished {
  int waitStatus = 0;
  std::string errors;
};

Finished Wait(const Child& child) {
  Finished finished;
  finished.errors = quillory::testing::ReadToEnd(child.errors);
  close(child.errors);
  EXPECT_EQ(waitpid(child.pid, &finished.waitStatus, 0), child.pid);
  return finished;
}

enum class Out { FULL, CLOSED, READ_ONLY };

int OpenOutput(Out output) {
  switch (output) {
    case Out::FULL:
      return open("/dev/full", O_WRONLY | O_CLOEXEC);
    case Out::READ_ONLY:
      return open("/dev/null", O_RDONLY | O_CLOEXEC);
    case Out::CLOSED:
      return -1;
  }
  return -1;
}

enum class Dict { GOOD, LAST_DAMAGED, EMPTY, NOT_ONE };

struct OutputCase {
  const char* name;
  Out output;
  Dict dictionary;
  std::vector<std::string> args;  // FILE stands for the dictionary's path
  int status;
  std::string errors;  // the whole of standard error, FILE again for the path
};

void ReplaceFile(std::string& text, const std::string& path) {
  if (const auto at = text.find("FILE"); at != std::string::npos) {
    text.replace(at, 4, path);
  }
}

const std::string FULL = "qlread: write error: No space left on device\n";
const std::string BAD = "qlread: write error: Bad file descriptor\n";
const std::string CLOSED = "qlread: standard output is closed: what was asked for went nowhere\n";

TEST(QlreadOutput, AFailedStandardOutputIsStatusTwoNamingTheReason) {
  QUILLORY_REQUIRE(!ProgramPath().empty(), "QUILLORY_BIN_DIR is not set");
  const TempFile good(ManyEntries(MANY));
  const TempFile lastDamaged(ManyEntriesLastDamaged());
  const TempFile empty(Bytes{});
  const TempFile notOne(Bytes{'x'});
  const std::string notFound = "qlread: x: not found\n";
  const std::string notDictionary =
      "qlread: FILE: not a dictionary: the file does not start with 00 'QL' 00 (at byte 0)\n";
  const OutputCase cases[] = {
      // Small outputs: only the final flush can find the failure.
      {"info, full", Out::FULL, Dict::GOOD, {"FILE"}, 2, FULL},
      {"lookup, full", Out::FULL, Dict::GOOD, {"FILE", "w00007"}, 2, FULL},
      {"not found, full", Out::FULL, Dict::GOOD, {"FILE", "w00007", "x"}, 2, notFound + FULL},
      {"verify, full", Out::FULL, Dict::GOOD, {"--verify", "FILE"}, 2, FULL},
      {"prefix, full", Out::FULL, Dict::GOOD, {"--prefix", "w0001", "FILE"}, 2, FULL},
      {"help, full", Out::FULL, Dict::GOOD, {"--help"}, 2, FULL},
      // A descriptor closed at start is opened on /dev/null, as standard tools do, but what
      // was asked for went nowhere: a failure, as writing into a closed descriptor is.
      {"info, closed", Out::CLOSED, Dict::GOOD, {"FILE"}, 2, CLOSED},
      {"lookup, closed", Out::CLOSED, Dict::GOOD, {"FILE", "w11999"}, 2, CLOSED},
      {"dump, closed", Out::CLOSED, Dict::GOOD, {"--dump", "FILE"}, 2, CLOSED},
      {"verify, closed", Out::CLOSED, Dict::GOOD, {"--verify", "FILE"}, 2, CLOSED},
      {"not found, closed", Out::CLOSED, Dict::GOOD, {"FILE", "x"}, 1, notFound},
      {"info, read-only", Out::READ_ONLY, Dict::GOOD, {"FILE"}, 2, BAD},
      {"lookup, read-only", Out::READ_ONLY, Dict::GOOD, {"FILE", "w00000"}, 2, BAD},
      {"all headwords, read-only",
       Out::READ_ONLY,
       Dict::GOOD,
       {"--prefix", "", "--limit", "0", "FILE"},
       2,
       BAD},
      // Long dumps stop at the failure: the damaged last entry is never reached.
      {"dump, full", Out::FULL, Dict::LAST_DAMAGED, {"--dump", "FILE"}, 2, FULL},
      {"tab, full", Out::FULL, Dict::LAST_DAMAGED, {"--dump", "--format", "tab", "FILE"}, 2, FULL},
      {"jsonl, read-only",
       Out::READ_ONLY,
       Dict::LAST_DAMAGED,
       {"--dump", "--format", "jsonl", "FILE"},
       2,
       BAD},
      // Nothing to write is nothing lost.
      {"empty dump, full", Out::FULL, Dict::EMPTY, {"--dump", "FILE"}, 0, ""},
      {"empty dump, closed", Out::CLOSED, Dict::EMPTY, {"--dump", "FILE"}, 0, ""},
      {"no dictionary, closed", Out::CLOSED, Dict::NOT_ONE, {"--verify", "FILE"}, 2, notDictionary},
  };
  for (const OutputCase& c : cases) {
    const std::string path = c.dictionary == Dict::GOOD           ? good.Path()
                             : c.dictionary == Dict::LAST_DAMAGED ? lastDamaged.Path()
                             : c.dictionary == Dict::EMPTY        ? empty.Path()
                                                                  : notOne.Path();
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      ReplaceFile(arg, path);
    std::string expected = c.errors;
    ReplaceFile(expected, path);
    const int output = OpenOutput(c.output);
    ASSERT_EQ(output < 0, c.output == Out::CLOSED) << c.name;
    const Child child = Start(args, output, false);
    if (output >= 0) {
      close(output);
    }
    const Finished finished = Wait(child);
    ASSERT_TRUE(WIFEXITED(finished.waitStatus)) << c.name << ": " << finished.errors;
    EXPECT_EQ(WEXITSTATUS(finished.waitStatus), c.status) << c.name;
    EXPECT_EQ(finished.errors, expected) << c.name;
  }
}

TEST(QlreadOutput, AReaderThatClosesThePipeEndsTheDumpQuietly) {
  QUILLORY_REQUIRE(!ProgramPath().empty(), "QUILLORY_BIN_DIR is not set");
  const TempFile file(ManyEntriesLastDamaged());
  for (const bool ignorePipeSignal : {false, true}) {
    int outputPipe[2];
    ASSERT_EQ(pipe2(outputPipe, O_CLOEXEC), 0);
    const Child child = Start({"--dump", file.Path()}, outputPipe[1], ignorePipeSignal);
    close(outputPipe[1]);
    char head[12] = {};
    ASSERT_EQ(read(outputPipe[0], head, 5), 5);  // what `| head -c 5` reads
    close(outputPipe[0]);
    const Finished finished = Wait(child);
    EXPECT_EQ(std::string(head), "Many\n");
    EXPECT_EQ(finished.errors, "") << "SIGPIPE ignored: " << ignorePipeSignal;
    if (ignorePipeSignal) {
      // The write fails with EPIPE: the dump stops before the damaged entry, with no message.
      ASSERT_TRUE(WIFEXITED(finished.waitStatus));
      EXPECT_EQ(WEXITSTATUS(finished.waitStatus), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(finished.waitStatus));
      EXPECT_EQ(WTERMSIG(finished.waitStatus), SIGPIPE);
    }
  }
}

// The dump as RunQlread writes it into memory, which never fails.
std::string ExpectedDump(const std::string& path) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunQlread({"--dump", path}, out, err), 0) << err.str();
  return out.str();
}

// qlread --dump run in-process into the file at outputPath; out is what the file then holds.
ToolRun DumpToFile(const std::string& dictionary, const std::string& outputPath) {
  const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(output, 0) << std::strerror(errno);
  std::ostringstream errors;
  const int status = RunQlreadProcess({"--dump", dictionary}, output, errors);
  return {status, quillory::testing::ReadFileBytes(outputPath), errors.str()};
}

TEST(QlreadOutput, EveryWriteAndTheCloseFailInTurn) {
  const TempFile file(ManyEntries(MANY));
  const quillory::testing::TemporaryFolder folder;
  const std::string outputPath = folder.Path("dump.txt").string();
  const std::string expected = ExpectedDump(file.Path());
  ASSERT_GT(expected.size(), std::size_t{3} << 16) << "the dump must take several writes";

  // Every write but the last hands on a full buffer; the close comes after the writes.
  const std::uint64_t writes = (expected.size() + (1 << 16) - 1) >> 16;
  std::uint64_t call = 1;
  for (;; ++call) {
    faults::ToolFileCalls().FailCall(call, EIO);
    const ToolRun run = DumpToFile(file.Path(), outputPath);
    const bool fired = faults::ToolFileCalls().Fired();
    faults::ToolFileCalls().Disarm();
    if (!fired) {
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(run.out, expected);
      break;
    }
    EXPECT_EQ(run.status, 2) << "call " << call;
    EXPECT_EQ(run.errors, "qlread: write error: Input/output error\n") << "call " << call;
    // A failed write ends the output there: no later write gets through.
    const std::size_t before = call <= writes ? (call - 1) << 16 : expected.size();
    EXPECT_EQ(run.out, expected.substr(0, before)) << "call " << call;
  }
  EXPECT_EQ(call, writes + 2) << "each write and the close were failed once";
}

TEST(QlreadOutput, AnInterruptedWriteIsRetriedAndABrokenPipeIsQuiet) {
  const TempFile file(ManyEntriesLastDamaged());
  const quillory::testing::TemporaryFolder folder;
  const std::string outputPath = folder.Path("dump.txt").string();

  faults::ToolFileCalls().FailCall(2, EINTR);
  ToolRun run = DumpToFile(file.Path(), outputPath);
  EXPECT_TRUE(faults::ToolFileCalls().Fired());
  faults::ToolFileCalls().Disarm();
  // Retried, so the dump runs on to the damaged entry like an undisturbed one.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find("entry 11999: damaged entry"), std::string::npos) << run.errors;
  EXPECT_GT(run.out.size(), std::size_t{5} << 16);

  faults::ToolFileCalls().FailCall(2, EPIPE);
  run = DumpToFile(file.Path(), outputPath);
  EXPECT_TRUE(faults::ToolFileCalls().Fired());
  faults::ToolFileCalls().Disarm();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.out.size(), std::size_t{1} << 16) << "only the first write got through";
}

// Writes the large one-entry file: 96 MB of zero bytes before its entry's code, each of which
// decodes to four 'b's (code 00), so the headword is 384 MB long. Sparse: no disk space is used.
void WriteLargeOneEntryFile(const std::string& path, off_t zeros) {
  const Bytes small = rt::OneEntryFile();
  const std::size_t entryStart = small.size() - 1;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, small.data(), entryStart), static_cast<ssize_t>(entryStart));
  ASSERT_EQ(pwrite(file, &small.back(), 1, static_cast<off_t>(entryStart) + zeros), 1);
  close(file);
}

// Runs qlread with args in a child whose address space has only `room` bytes to spare.
ToolRun RunWithRoom(const std::vector<std::string>& args, std::size_t room, int input = -1) {
  return quillory::testing::RunWithLimitedMemory(room, [&](std::ostream& errors) {
    if (input >= 0)
      dup2(input, STDIN_FILENO);
    return RunQlreadProcess(args, open("/dev/null", O_WRONLY), errors);
  });
}

// A headword far larger than the memory qlread may take is listed, dumped in every form and
// verified all the same: it is written as it is decoded, and compared in pieces.
TEST(QlreadOutOfMemory, AHeadwordLargerThanMemoryIsStreamed) {
  if (!ADDRESS_SPACE_CAN_BE_LIMITED) {
    GTEST_SKIP() << "address space cannot be limited under a sanitizer";
  }
  const quillory::testing::TemporaryFolder folder;
  const std::string path = folder.Path("large.dql").string();
  WriteLargeOneEntryFile(path, off_t{16} << 20);  // a 64 MB headword
  const std::vector<std::vector<std::string>> commands{
      {"--prefix", "", path},
      {"--prefix", "", "--json", path},
      {"--dump", path},
      {"--dump", "--format", "tab", path},
      {"--dump", "--format", "jsonl", path},
      {"--verify", path},
  };
  for (const auto& args : commands) {
    const ToolRun run = RunWithRoom(args, std::size_t{48} << 20);
    EXPECT_EQ(run.status, 0) << args[0] << ' ' << args[1] << ": " << run.errors;
  }
}

// Runs qlread in a child whose address space leaves no room for a dictionary that arrives
// through a pipe, which is read whole into memory.
TEST(QlreadOutOfMemory, EndsWithAMessageAndStatusTwo) {
  if (!ADDRESS_SPACE_CAN_BE_LIMITED) {
    GTEST_SKIP() << "address space cannot be limited under a sanitizer";
  }
  const quillory::testing::TemporaryFolder folder;
  const std::string path = folder.Path("large.dql").string();
  WriteLargeOneEntryFile(path, off_t{96} << 20);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t feeder = fork();
  ASSERT_GE(feeder, 0);
  if (feeder == 0) {
    close(input[0]);
    signal(SIGPIPE, SIG_DFL);
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> block(1 << 20);
    for (ssize_t got; (got = read(file, block.data(), block.size())) > 0;) {
      if (write(input[1], block.data(), static_cast<std::size_t>(got)) != got)
        _exit(1);
    }
    _exit(0);
  }
  close(input[1]);
  const ToolRun run = RunWithRoom({"/dev/stdin"}, std::size_t{48} << 20, input[0]);
  close(input[0]);
  waitpid(feeder, nullptr, 0);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "qlread: out of memory\n");
}

}  // namespace
}  // namespace quillory::qlread
