// The one loop that reads a whole file in chunks, for every pass over a scratch file.
#pragma once

#include <cstdint>
#include <span>

#include "io/ChunkBuffer.h"
#include "io/StdioFile.h"

namespace quillory {

// Rewinds `file` and hands `consume` each filled part of `chunk`, in order, until the end of
// the file. `consume` must be done with a part before it returns: the next read reuses it.
template <typename Consume>
void ReadChunks(StdioFile& file, ChunkBuffer& chunk, Consume&& consume) {
  file.Rewind();
  while (const std::size_t got = file.Read(chunk.Span())) {
    consume(std::span<const std::uint8_t>(chunk.Data(), got));
  }
}

}  // namespace quillory
