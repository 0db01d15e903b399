// Removes one file when the run is ended by a signal. While armed, every signal whose default
// action ends the process and that can be caught (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXCPU,
// SIGQUIT, SIGABRT, SIGSEGV, the real-time signals, ...; not SIGXFSZ, which the programs
// ignore) unlinks that file and then ends the process by the same signal, as if nothing had
// caught it. A signal that was ignored or handled when the object was armed is left so.
//
// Only one object may exist at a time in a process, and the process must have one thread:
// the handler reads a path kept outside the object, which is written only while those
// signals are held back.
#pragma once

#include <string>

namespace quillory {

class InterruptCleanup {
 public:
  // Holds those signals back until Arm, so that none can arrive while the file is being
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
