#include "io/ProcessStart.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace quillory {

ClosedAtStart PrepareProcess() {
  ClosedAtStart closed;
  bool* const found[] = {&closed.input, &closed.output, &closed.errors};
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      *found[descriptor] = true;
      // open takes the lowest free descriptor, which is this one; if even that fails there is
      // nothing better to do than go on.
      const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != descriptor) {
        close(opened);
      }
    }
  }
  signal(SIGXFSZ, SIG_IGN);
  return closed;
}

}  // namespace quillory
