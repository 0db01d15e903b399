// Reads the entry lines of a source as headword/definition pairs, keeps the usable ones with
// every headword made unique, and writes them in headword order as the sorted entry stream:
// per entry the headword, 0x00, the definition, 0xFF.
#pragma once

#include <cstdint>

#include "format/FormatLimits.h"
#include "io/LineReader.h"
#include "io/ProgressSink.h"
#include "io/StdioFile.h"
#include "sort/DroppedPairs.h"

namespace quillory {

// What a sort left in the stream and out of it.
struct SortSummary {
  std::uint32_t entryCount = 0;
  // Entries whose headword was made unique by appended spaces.
  std::uint32_t headwordsMadeUnique = 0;
  // Length of the sorted entry stream in bytes.
  std::uint64_t streamBytes = 0;
  // The pairs left out of the stream.
  DroppedPairs dropped;
};

// Reads `source` to its end and leaves the flushed stream in `sortedFile`. Throws RunFailure on
// a read or write error, and as soon as the stream would reach `streamLimit` bytes (at most
// 2^32): reading stops there, before the source can fill the memory. When most of the stream
// would be spaces appended to copies of headwords, the message names the headword whose copies
// carry the longest run and how many copies it has so far. `progress` hears how far reading,
// ordering and writing have come. `rereadable`, when not null, is the file `source` reads,
// from its start, and a regular one: definitions of RecordReader::DEFINITION_ON_FILE_BYTES or
// more are then read again from it while the stream is written instead of being held; were it
// to change meanwhile, so that such a definition no longer reads as it did, RunFailure.
// Cost: one pass over the source; the records and one small item per entry held in memory
// (about the stream's size, less the definitions left on the file); one sort of the items; one
// pass writing the stream, reading those definitions again a chunk at a time.
SortSummary SortEntries(LineReader& source, StdioFile& sortedFile, bool ignoreCase,
                        std::uint64_t streamLimit = SORTED_STREAM_LIMIT,
                        ProgressSink& progress = NoProgress(), StdioFile* rereadable = nullptr);

}  // namespace quillory
