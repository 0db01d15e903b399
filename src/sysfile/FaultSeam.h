// Fault injection for tests: makes the n-th file operation of one half of the code fail as the
// system would, or be interrupted by a signal, so that every I/O call of a run can be failed in
// turn. Each half counts its own operations, so that a test fails the calls it is about without
// counting the other half's:
//   ToolFileCalls()    every checked file operation of the tools (io/: CheckedCall, StdioFile,
//                      CheckedOutput)
//   ReaderFileCalls()  every file operation of the reader library (open, fstat, mmap, read,
//                      pread), which links nothing but the layers below it
// Not for concurrent arming: a test arms a seam, runs, and disarms it. Counting is atomic, since
// a dictionary may be read from several threads while no fault is armed.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillory::faults {

class FaultSeam {
 public:
  // Fails the operation with ordinal `callNumber` (counting from 1 after this call) with
  // `errorNumber`. Only one fault is armed at a time.
  void FailCall(std::uint64_t callNumber, int errorNumber);
  // Raises `signalNumber` just before the operation with ordinal `callNumber`, as if it came
  // from outside at that moment; the operation itself goes on if the process survives.
  void RaiseAtCall(std::uint64_t callNumber, int signalNumber);
  void Disarm();
  // True once the armed fault has been delivered.
  bool Fired() const { return fired; }

  // Called by every operation of the seam's half; returns the errno to simulate, or 0.
  int NextCall();

 private:
  std::atomic<std::uint64_t> callsLeft = 0;
  std::atomic<int> armedError = 0;
  std::atomic<int> armedSignal = 0;
  std::atomic<bool> fired = false;
};

FaultSeam& ToolFileCalls();
FaultSeam& ReaderFileCalls();

}  // namespace quillory::faults
