#include "reader/FileFaults.h"

#include <atomic>

namespace quillory::reader::file_faults {
namespace {

// Atomic, since a Dictionary may be read from several threads while no fault is armed; the
// counting itself is only meaningful in a single-threaded test.
std::atomic<std::uint64_t> callsLeft = 0;
std::atomic<int> armedError = 0;
std::atomic<bool> fired = false;

}  // namespace

void FailCall(std::uint64_t callNumber, int errorNumber) {
  armedError = errorNumber;
  fired = false;
  callsLeft = callNumber;
}

void Disarm() {
  callsLeft = 0;
  armedError = 0;
  fired = false;
}

bool Fired() {
  return fired;
}

int NextCall() {
  if (callsLeft.load(std::memory_order_relaxed) == 0) {
    return 0;
  }
  if (--callsLeft != 0) {
    return 0;
  }
  fired = true;
  return armedError;
}

}  // namespace quillory::reader::file_faults
