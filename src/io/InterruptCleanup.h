// Removes one file when the run is ended from outside. While armed, SIGINT, SIGTERM, SIGHUP
// and SIGPIPE unlink that file and then end the process by the same signal, as if nothing had
// caught it. A signal that was ignored when the object was made stays ignored.
//
// Only one object may exist at a time in a process, and the process must have one thread:
// the handler reads a path kept outside the object, which is written only while the four
// signals are held back.
#pragma once

#include <string>

namespace quillory {

class InterruptCleanup {
 public:
  // Holds the four signals back until Arm, so that none can arrive while the file is being
  // made and its name is not yet recorded.
  InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
  // Puts back the earlier actions and signal mask; a signal held back meanwhile then takes
  // its earlier course.
  ~InterruptCleanup();

  // Records `path` (shorter than PATH_MAX) and installs the handlers, then lets the signals
  // through: one that arrived since construction removes the file at once. Called once.
  void Arm(const std::string& path);
};

}  // namespace quillory
