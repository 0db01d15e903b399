/*
 * Counts down to the armed operation: arming sets the count, NextCall takes one off per call and
 * delivers the fault, and a count of zero means that nothing is armed.
 */
#include "sysfile/FaultSeam.h"

#include <csignal>

namespace quillory::faults {

void FaultSeam::FailCall(std::uint64_t callNumber, int errorNumber) {
  armedError = errorNumber;
  armedSignal = 0;
  fired = false;
  callsLeft = callNumber;
}

void FaultSeam::RaiseAtCall(std::uint64_t callNumber, int signalNumber) {
  armedError = 0;
  armedSignal = signalNumber;
  fired = false;
  callsLeft = callNumber;
}

void FaultSeam::Disarm() {
  callsLeft = 0;
  armedError = 0;
  armedSignal = 0;
  fired = false;
}

int FaultSeam::NextCall() {
  // An idle seam stops here; taking one from zero would wrap the unsigned count.
  if (callsLeft.load(std::memory_order_relaxed) == 0) {
    return 0;
  }
  // Armed with 3, the calls leave 2, 1 and 0, and the third delivers.
  if (--callsLeft != 0) {
    return 0;
  }
  fired = true;
  if (armedSignal != 0) {
    std::raise(armedSignal);
  }
  return armedError;
}

FaultSeam& ToolFileCalls() {
  static FaultSeam seam;
  return seam;
}

FaultSeam& ReaderFileCalls() {
  static FaultSeam seam;
  return seam;
}

}  // namespace quillory::faults
