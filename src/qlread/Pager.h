// The pager qlread's output goes through on a terminal, as git's does: $PAGER (default
// "less -FRX", with LESS=FRX given when LESS is unset, so that colours pass and an answer that
// fits the screen stays on it), run by /bin/sh. None when PAGER is empty or "cat", or names a
// program that is not there (the output would be lost into a pipe nobody reads).
#pragma once

#include <sys/types.h>

#include <string>

#include "io/DictionaryPath.h"

namespace quillory::qlread {

// The command to run, or "" for none.
std::string PagerCommand(const Environment& environment);

class Pager {
 public:
  Pager() = default;
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  // Starts the pager with its standard input a pipe and `descriptor` made to write into that
  // pipe; the pager's standard output is what `descriptor` was. SIGPIPE is ignored from then
  // on, so that a pager left early ends the output with EPIPE, quietly. False, and nothing
  // changed, when there is no pager or it cannot start. Call once.
  bool Start(int descriptor, const Environment& environment);

  // Waits for the pager to end; call after `descriptor` is closed. Nothing if none started.
  void Wait();

 private:
  pid_t pid = -1;
};

}  // namespace quillory::qlread
