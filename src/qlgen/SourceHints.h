// What qlgen can tell about a source before compiling it, to warn a person who handed it the
// wrong kind of file. Only a hint: nothing here changes or fails the run.
#pragma once

#include <cstdint>

namespace quillory {

// The bytes looked at: the source's start, enough for a few hundred entries.
inline constexpr std::uint64_t HINT_SAMPLE_BYTES = 64 * 1024;

// True when most entry lines (the third on) within the first HINT_SAMPLE_BYTES of the regular
// file open on `descriptor` hold a TAB, the way a tab file's lines do, and there are at least
// four of them. Reads with pread, so the stream's position is untouched; a pipe, a device or
// a failed read gives false. Cost: one read of HINT_SAMPLE_BYTES at most.
bool LooksLikeTabFile(int descriptor);

}  // namespace quillory
