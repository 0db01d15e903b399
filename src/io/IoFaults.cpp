#include "io/IoFaults.h"

namespace quillory::io_faults {
namespace {

// Single-threaded tool: plain globals are enough.
std::uint64_t callsLeft = 0;
int armedError = 0;
bool fired = false;

}  // namespace

void FailCall(std::uint64_t callNumber, int errorNumber) {
  callsLeft = callNumber;
  armedError = errorNumber;
  fired = false;
}

void Disarm() {
  callsLeft = 0;
  armedError = 0;
  fired = false;
}

bool Fired() { return fired; }

int NextCall() {
  if (callsLeft == 0) {
    return 0;
  }
  if (--callsLeft != 0) {
    return 0;
  }
  fired = true;
  return armedError;
}

}  // namespace quillory::io_faults
