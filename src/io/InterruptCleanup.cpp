#include "io/InterruptCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace quillory {
namespace {

constexpr std::array<int, 4> ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Read by the handler, so kept where no object's lifetime can move or free it.
char pathToRemove[PATH_MAX];
std::array<struct sigaction, ENDING_SIGNALS.size()> earlierActions;
std::array<bool, ENDING_SIGNALS.size()> handlerInstalled;
sigset_t earlierMask;

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : ENDING_SIGNALS) {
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
  for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
    sigaction(ENDING_SIGNALS[i], nullptr, &earlierActions[i]);
    if (earlierActions[i].sa_handler != SIG_IGN) {  // a background job's SIGINT stays ignored
      sigaction(ENDING_SIGNALS[i], &removing, nullptr);
      handlerInstalled[i] = true;
    }
  }
  sigprocmask(SIG_SETMASK, &earlierMask, nullptr);
}

InterruptCleanup::~InterruptCleanup() {
  const sigset_t signals = EndingSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
    if (handlerInstalled[i]) {
      sigaction(ENDING_SIGNALS[i], &earlierActions[i], nullptr);
    }
  }
  pathToRemove[0] = '\0';
  sigprocmask(SIG_SETMASK, &earlierMask, nullptr);
}

}  // namespace quillory
