// Fault injection for tests: makes the n-th checked file operation fail as the system would,
// or be interrupted by a signal, so that every I/O call of a run can be failed in turn.
#pragma once

#include <cstdint>

namespace quillory::io_faults {

// Fails the operation with ordinal `callNumber` (counting from 1 after this call) with
// `errorNumber`. Only one fault is armed at a time.
void FailCall(std::uint64_t callNumber, int errorNumber);
// Raises `signalNumber` just before the operation with ordinal `callNumber`, as if it came
// from outside at that moment; the operation itself goes on if the process survives.
void RaiseAtCall(std::uint64_t callNumber, int signalNumber);
void Disarm();
// True once the armed fault has been delivered.
bool Fired();

// Called by every checked file operation; returns the errno to simulate, or 0.
int NextCall();

}  // namespace quillory::io_faults
