// Codes the sorted entry stream of a run: builds the code tree from the stream's byte counts,
// writes the tree table, and codes every entry into its own byte-aligned bit stream.
#pragma once

#include <cstdint>

#include "io/ProgressSink.h"
#include "io/StdioFile.h"

namespace quillory {

// Reads `sortedFile` from its start. Leaves the tree table in `treeFile`, the entries' starts
// within the coded data (native 32-bit values) in `offsetFile` and the coded entries in
// `dataFile`, all flushed. `bytesBesideTreeAndData` is the rest of the dictionary file's length,
// so that a file the format cannot describe is refused (RunFailure) while coding. `progress`
// hears of the bytes counted and then of the entries coded, out of `entryCount`.
// Cost: two passes over the sorted file, through one chunk buffer.
void EncodeSortedEntries(StdioFile& sortedFile, StdioFile& treeFile, StdioFile& offsetFile,
                         StdioFile& dataFile, std::uint64_t bytesBesideTreeAndData,
                         std::uint32_t entryCount = 0, ProgressSink& progress = NoProgress());

}  // namespace quillory
