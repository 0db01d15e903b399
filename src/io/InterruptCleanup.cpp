#include "io/InterruptCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace quillory {
namespace {

// Every signal whose default action ends the process and that can be caught, but SIGXFSZ,
// which the programs ignore so that a write past the file size limit fails with EFBIG and is
// reported like any failed write. The real-time signals end it too.
constexpr std::array<int, 20> ENDING_SIGNALS = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};

// Read by the handler, so kept where no object's lifetime can move or free it.
char pathToRemove[PATH_MAX];
std::array<struct sigaction, NSIG> earlierActions;
std::array<bool, NSIG> handlerInstalled;
sigset_t earlierMask;

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : ENDING_SIGNALS) {
    sigaddset(&signals, signalNumber);
  }
  sigaddset(&signals, SIGPWR);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    sigaddset(&signals, signalNumber);
  }
  return signals;
}

// Only async-signal-safe calls. The signal stays blocked while the handler runs, so the one
// raised here is delivered, with the default action, as the handler returns.
extern "C" void RemoveFileAndEnd(int signalNumber) {
  unlink(pathToRemove);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
  raise(signalNumber);
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  const sigset_t signals = EndingSignals();
  sigprocmask(SIG_BLOCK, &signals, &earlierMask);
  pathToRemove[0] = '\0';
  handlerInstalled.fill(false);
}

void InterruptCleanup::Arm(const std::string& path) {
  std::memcpy(pathToRemove, path.c_str(), path.size() + 1);
  struct sigaction removing {};
  removing.sa_handler = RemoveFileAndEnd;
  removing.sa_mask = EndingSignals();  // one cleanup at a time
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (sigismember(&removing.sa_mask, signalNumber) != 1) {
      continue;
    }
    sigaction(signalNumber, nullptr, &earlierActions[signalNumber]);
    // A signal ignored or handled when we started (a background job's SIGINT, a handler of
    // the program's) is left to that.
    if (earlierActions[signalNumber].sa_handler == SIG_DFL &&
        (earlierActions[signalNumber].sa_flags & SA_SIGINFO) == 0) {
      sigaction(signalNumber, &removing, nullptr);
      handlerInstalled[signalNumber] = true;
    }
  }
  sigprocmask(SIG_SETMASK, &earlierMask, nullptr);
}

InterruptCleanup::~InterruptCleanup() {
  const sigset_t signals = EndingSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (handlerInstalled[signalNumber]) {
      sigaction(signalNumber, &earlierActions[signalNumber], nullptr);
      handlerInstalled[signalNumber] = false;
    }
  }
  pathToRemove[0] = '\0';
  sigprocmask(SIG_SETMASK, &earlierMask, nullptr);
}

}  // namespace quillory
