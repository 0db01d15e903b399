// qlgen run as a program with its standard error on a pseudo-terminal, and again on a pipe:
// the progress line and the summary appear only on the terminal, the progress line is gone
// when the run ends, and standard output is the same either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "compilerun/TerminalProgress.h"
#include "io/DictionaryPath.h"
#include "job/CompileSource.h"
#include "qlgen/QlgenOutput.h"
#include "support/ChildProcesses.h"
#include "support/Prerequisite.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRuns.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using testing::ReadToEnd;
using testing::ToolRun;

// Runs `program source` with standard output on a pipe and standard error on a new
// pseudo-terminal or, when `terminal` is false, on a second pipe; errors are as the terminal
// or the pipe received them.
ToolRun RunProgram(const std::string& program, const std::string& source, bool terminal) {
  ToolRun run;
  int outPipe[2];
  int errorPipe[2] = {-1, -1};
  int master = -1;
  int slave = -1;
  if (pipe(outPipe) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  if (terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return run;
    }
    // Held open here too, so that the terminal keeps what the program wrote after it ends.
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  } else if (pipe(errorPipe) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(terminal ? slave : errorPipe[1], STDERR_FILENO);
    execl(program.c_str(), program.c_str(), source.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(outPipe[1]);
  if (!terminal) {
    close(errorPipe[1]);
  }
  std::thread errorReader([&] {
    if (!terminal) {
      run.errors = ReadToEnd(errorPipe[0]);
    }
  });
  run.out = ReadToEnd(outPipe[0]);
  errorReader.join();
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  if (terminal) {
    fcntl(master, F_SETFL, O_NONBLOCK);
    run.errors = ReadToEnd(master);
    close(slave);
    close(master);
  } else {
    close(errorPipe[0]);
  }
  close(outPipe[0]);
  return run;
}

// What a terminal shows after `received`: a carriage return goes back to the line's start,
// later bytes overwrite earlier ones, and the blanks that end a line are not seen.
std::vector<std::string> Screen(const std::string& received) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : received) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column == line.size()) {
        line += c;
      } else {
        line[column] = c;
      }
      ++column;
    }
  }
  for (std::string& line : lines) {
    line.erase(line.find_last_not_of(' ') + 1);
  }
  if (lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

TEST(TerminalRun, ShowsProgressAndASummaryOnlyOnATerminal) {
  const std::string program = testing::BuiltProgram("qlgen");
  QUILLORY_REQUIRE(!program.empty(), "QUILLORY_BIN_DIR is not set");
  const testing::TemporaryFolder folder;
  // A pipe as the source, fed in three parts a quarter of a second apart: the reading phase
  // then lasts long enough for the progress line to be drawn, whatever the machine's speed.
  const std::string source = folder.Path("words.txt").string();
  ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
  std::vector<std::string> parts = {"Title\nDescription\n"};
  for (int part = 0; part < 3; ++part) {
    std::string entries;
    for (int i = 0; i < 1000; ++i) {
      entries += "word" + std::to_string(part * 1000 + i) + "\ndefinition\n";
    }
    parts.push_back(entries + "\nno headword\n");
  }
  std::string whole;
  for (const std::string& part : parts) {
    whole += part;
  }
  const auto feed = [&] {
    const int in = open(source.c_str(), O_WRONLY);
    for (const std::string& part : parts) {
      EXPECT_EQ(write(in, part.data(), part.size()), static_cast<ssize_t>(part.size()));
      std::this_thread::sleep_for(250ms);
    }
    close(in);
  };

  std::thread terminalFeed(feed);
  const ToolRun terminal = RunProgram(program, source, true);
  terminalFeed.join();
  std::thread pipeFeed(feed);
  const ToolRun piped = RunProgram(program, source, false);
  pipeFeed.join();

  const std::string expectedOut = testing::QLGEN_BANNER + testing::QLGEN_PHASES;
  EXPECT_EQ(terminal.status, 0);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(terminal.out, expectedOut);
  EXPECT_EQ(piped.out, expectedOut);
  EXPECT_EQ(piped.errors, "") << "nothing extra through a pipe";

  EXPECT_NE(terminal.errors.find("\rSorting: "), std::string::npos)
      << "the progress line was drawn: " << terminal.errors;
  EXPECT_NE(terminal.errors.find(" bytes read, "), std::string::npos) << terminal.errors;
  // The terminal turns each line end into CR LF; the progress line is gone from the screen.
  std::vector<std::string> expectedScreen = {
      "qlgen: 3000 entries written to " + source + ".dql (" +
          DescribeSize(CompileSource(whole, 0).size()) + ") from " + source + " (" +
          DescribeSize(whole.size()) + ")",
      "qlgen: 0 headwords made unique by appended spaces",
      "qlgen: 3 pairs dropped: 3 with an empty headword",
      "qlgen:   line 2003: an empty headword",
      "qlgen:   line 4005: an empty headword",
      "qlgen:   line 6007: an empty headword",
      "qlgen: " + WhereToPutNote(source + ".dql", std::getenv),
  };
  expectedScreen.back().pop_back();  // the note's line end
  EXPECT_EQ(Screen(terminal.errors), expectedScreen) << terminal.errors;
}

}  // namespace
}  // namespace quillory
