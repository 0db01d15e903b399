/*
 * Counts NextCall calls down to one chosen call, where a signal is raised or an errno returned;
 * arming again replaces whatever was pending.
 */
#include "io/IoFaults.h"

#include <csignal>

namespace quillory::io_faults {
namespace {

// Single-threaded tool: plain globals are enough.
std::uint64_t callsLeft = 0;
int armedError = 0;
int armedSignal = 0;
bool fired = false;

}  // namespace

void FailCall(std::uint64_t callNumber, int errorNumber) {
  callsLeft = callNumber;
  armedError = errorNumber;
  armedSignal = 0;
  fired = false;
}

void RaiseAtCall(std::uint64_t callNumber, int signalNumber) {
  callsLeft = callNumber;
  armedError = 0;
  armedSignal = signalNumber;
  fired = false;
}

void Disarm() {
  callsLeft = 0;
  armedError = 0;
  armedSignal = 0;
  fired = false;
}

bool Fired() {
  return fired;
}

int NextCall() {
  if (callsLeft == 0) {
    return 0;
  }
  // With callsLeft at 3, two calls return 0 and the third fires; the counter then rests at 0, so a
  // fault strikes once.
  if (--callsLeft != 0) {
    return 0;
  }
  fired = true;
  if (armedSignal != 0) {
    std::raise(armedSignal);
  }
  return armedError;
}

}  // namespace quillory::io_faults
