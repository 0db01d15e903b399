// Fault injection for tests: makes the n-th file operation of the reader (open, fstat, mmap,
// read, pread) fail as the system would, so that every one of them can be failed in turn.
// The reader keeps a seam of its own because it links nothing but the format layer.
#pragma once

#include <cstdint>

namespace quillory::reader::file_faults {

// Fails the operation with ordinal `callNumber` (counting from 1 after this call) with
// `errorNumber`. Only one fault is armed at a time. Not thread-safe: tests arm it.
void FailCall(std::uint64_t callNumber, int errorNumber);
void Disarm();
// True once the armed fault has been delivered.
bool Fired();

// Called by every file operation of the reader; returns the errno to simulate, or 0.
int NextCall();

}  // namespace quillory::reader::file_faults
