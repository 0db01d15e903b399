// PrepareProcess in a child of its own: closed standard descriptors are opened on /dev/null
// and reported as found closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/ProcessStart.h"

namespace quillory {
namespace {

bool OnDevNull(int descriptor) {
  struct stat seen {};
  struct stat null {};
  return fstat(descriptor, &seen) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(seen.st_mode) &&
         seen.st_rdev == null.st_rdev;
}

// The child's exit status holds one bit per check that failed.
int ChildCheck(int closedDescriptor) {
  close(closedDescriptor);
  const ClosedAtStart closed = PrepareProcess();
  const bool flags[] = {closed.input, closed.output, closed.errors};
  int failures = 0;
  for (int d = 0; d <= 2; ++d) {
    if (flags[d] != (d == closedDescriptor))
      failures |= 1 << d;
  }
  if (!OnDevNull(closedDescriptor))
    failures |= 8;
  // The next file opened takes a descriptor above the standard three.
  const int next = open("/dev/zero", O_RDONLY);
  if (next <= 2)
    failures |= 16;
  return failures;
}

TEST(ProcessStart, AClosedStandardDescriptorIsOpenedOnDevNullAndReported) {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      _exit(ChildCheck(descriptor));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "descriptor " << descriptor;
  }
}

}  // namespace
}  // namespace quillory
