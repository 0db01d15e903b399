/*
 * Runs the tools for tests in two ways. The in-process wrappers hand string streams to a tool's
 * entry function and return its status with the gathered text. The memory-bounded run forks, caps
 * the child's address space, and brings the error text back through a pipe and the status through
 * the exit code.
 */
#include "support/ToolRuns.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "qlgen/RunQlgen.h"
#include "qlimport/RunQlimport.h"
#include "qlread/RunQlread.h"
#include "support/ChildProcesses.h"

namespace quillory::testing {
namespace {

// The kernel gives VmSize in kB, so "VmSize: 5000 kB" becomes 5000 * 1024 = 5120000 bytes; stoull
// skips the leading blanks and stops at the unit. With no such line the result is 0, and the
// caller's limit is then the headroom alone.
std::size_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      return std::stoull(line.substr(7)) * 1024;
    }
  }
  return 0;
}

}  // namespace

ToolRun Qlgen(const std::vector<std::string>& arguments, bool errorsIsTerminal) {
  std::ostringstream out;
  std::ostringstream errors;
  const int status = RunQlgen(arguments, out, errors, errorsIsTerminal);
  return {status, out.str(), errors.str()};
}

ToolRun Qlread(std::vector<std::string> arguments) {
  std::ostringstream out;
  std::ostringstream errors;
  // An empty dictionary path, whatever the machine holds: only the dictionaries named count.
  qlread::Surroundings surroundings;
  surroundings.environment = [](const char* name) -> const char* {
    return std::string_view(name) == "QUILLORY_PATH" ? "/nonexistent/quillory" : std::getenv(name);
  };
  const int status = qlread::RunQlread(std::move(arguments), out, errors, surroundings);
  return {status, out.str(), errors.str()};
}

ToolRun Qlimport(const std::vector<std::string>& arguments, bool errorsIsTerminal) {
  std::ostringstream out;
  std::ostringstream errors;
  const int status = RunQlimport(arguments, out, errors, errorsIsTerminal);
  return {status, out.str(), errors.str()};
}

ToolRun RunWithLimitedMemory(std::size_t headroomBytes,
                             const std::function<int(std::ostream& errors)>& run) {
  return RunWithLimitedMemory(
      headroomBytes, [] {}, run);
}

ToolRun RunWithLimitedMemory(std::size_t headroomBytes, const std::function<void()>& prepare,
                             const std::function<int(std::ostream& errors)>& run) {
  int errorPipe[2];
  if (pipe(errorPipe) != 0) {
    return {-1, "", std::string("no pipe: ") + std::strerror(errno)};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(errorPipe[0]);
    prepare();
    // Measured in the child, so that the bound is its room beyond what it holds already.
    const rlim_t limit = AddressSpaceInUse() + headroomBytes;
    const rlimit addressSpace{limit, limit};
    setrlimit(RLIMIT_AS, &addressSpace);
    std::ostringstream errors;
    const int status = run(errors);
    // Sent only once run has returned, so a child killed midway delivers none of its text.
    const std::string text = errors.str();
    [[maybe_unused]] const ssize_t written = write(errorPipe[1], text.data(), text.size());
    // _exit skips exit handlers and stdio flushing, which would repeat work inherited from the
    // parent. Only the low 8 bits survive: 256 arrives as 0.
    _exit(status);
  }
  // While the parent held this write end open, the pipe would never report its end.
  close(errorPipe[1]);
  ToolRun result;
  // Read before waiting: a child blocked on a full pipe could not exit.
  result.errors = ReadToEnd(errorPipe[0]);
  close(errorPipe[0]);
  int waitStatus = 0;
  // A failed fork is tested first, since waitpid(-1) would wait for any child.
  if (child < 0 || waitpid(child, &waitStatus, 0) != child || !WIFEXITED(waitStatus)) {
    result.errors += "(the child did not run to its end)";
    return result;
  }
  result.status = WEXITSTATUS(waitStatus);
  return result;
}

}  // namespace quillory::testing
