// Runs one file operation through the fault seam, so that tests can fail every checked
// operation of a run in turn.
#pragma once

#include <cerrno>

#include "sysfile/FaultSeam.h"

namespace quillory {

// The injected fault, if one is due, else the result of the real call: 0 when `call` returns
// true, otherwise the errno it left (EIO when it left none).
template <typename Call>
int CheckedErrno(Call&& call) {
  if (const int injected = faults::ToolFileCalls().NextCall(); injected != 0) {
    errno = injected;  // as the real call would leave it, for callers that report errno
    return injected;
  }
  errno = 0;
  if (call()) {
    return 0;
  }
  return errno != 0 ? errno : EIO;
}

}  // namespace quillory
