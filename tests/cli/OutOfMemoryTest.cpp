/*
 * Checks that a run that cannot get its memory ends with status 1, one message and no dictionary.
 * The test forks so that the limit on address space binds the child alone. The child runs qlgen
 * and sends its error text through a pipe, which the parent reads to the end before it waits for
 * the exit status.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/RunQlgen.h"
#include "support/TemporaryFolder.h"

namespace quillory {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;  // the sanitizer reserves terabytes up front
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

std::size_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      // The kernel gives VmSize in kB, hence the factor.
      return std::stoull(line.substr(7)) * 1024;
    }
  }
  return 0;
}

// Runs qlgen in a child whose address space leaves no room for the source's long line.
TEST(RunQlgen, AllocationThatCannotBeMetEndsTheRunWithoutADictionary) {
  if (!kAddressSpaceCanBeLimited) {
    GTEST_SKIP() << "address space cannot be limited under the address sanitizer";
  }
  const testing::TemporaryFolder folder;
  const std::string source =
      folder.WriteFile("words.txt", "T\nD\n" + std::string(80 << 20, 'x') + "\ndefinition\n");
  int errorPipe[2];
  ASSERT_EQ(pipe(errorPipe), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(errorPipe[0]);
    // The room is counted from what the child already maps: 64 MiB more, where the line alone
    // takes 80 MiB.
    const rlim_t limit = AddressSpaceInUse() + (64 << 20);
    const rlimit addressSpace{limit, limit};
    setrlimit(RLIMIT_AS, &addressSpace);
    std::ostringstream out;
    std::ostringstream errors;
    const int status = RunQlgen({source}, out, errors);
    const std::string text = errors.str();
    [[maybe_unused]] const ssize_t written = write(errorPipe[1], text.data(), text.size());
    // _exit runs no destructors or exit handlers, so the child leaves the folder and the test
    // framework's state to the parent.
    _exit(status);
  }
  // While the parent held a write end of its own, read would never report the end of the pipe.
  close(errorPipe[1]);
  std::string errors;
  char buffer[256];
  for (ssize_t got; (got = read(errorPipe[0], buffer, sizeof buffer)) > 0;) {
    errors.append(buffer, static_cast<std::size_t>(got));
  }
  close(errorPipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(errors, "qlgen: out of memory\n");
  EXPECT_FALSE(std::filesystem::exists(source + ".dql"));
}

}  // namespace
}  // namespace quillory
