// Reads the entry lines of a source as headword/definition pairs, keeps the usable ones with
// every headword made unique, and writes them in headword order as the sorted entry stream:
// per entry the headword, 0x00, the definition, 0xFF.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/FormatLimits.h"
#include "io/LineReader.h"
#include "io/ProgressSink.h"
#include "io/StdioFile.h"
#include "sort/DroppedPairs.h"
#include "sort/LargeBlock.h"
#include "sort/SortedOrder.h"
#include "sort/SpacedCopies.h"
#include "sort/StreamLimit.h"

namespace quillory {

class EntrySorter {
 public:
  // Reads `source` to its end and leaves the flushed stream in `sortedFile`. Throws
  // RunFailure on a read or write error, and as soon as the stream would reach
  // `streamLimit` bytes (at most 2^32): reading stops there, before the source can fill the
  // memory. When most of the stream would be spaces appended to copies of headwords, the
  // message names the headword whose copies carry the longest run and how many copies it has
  // so far. `progress` hears how far reading, ordering and writing have come.
  EntrySorter(LineReader& source, StdioFile& sortedFile, std::int32_t ignoreCase,
              std::uint64_t streamLimit = SORTED_STREAM_LIMIT,
              ProgressSink& progress = NoProgress());

  std::uint32_t EntryCount() const { return static_cast<std::uint32_t>(itemCount); }
  // The pairs left out of the stream.
  const DroppedPairs& Dropped() const { return dropped; }
  // Entries whose headword was made unique by appended spaces.
  std::uint64_t HeadwordsMadeUnique() const { return madeUnique; }
  // Length of the sorted entry stream in bytes.
  std::uint64_t StreamBytes() const { return streamBytes; }

 private:
  void ReadEntries();
  void AddItem(SortItem item);
  std::span<SortItem> Items() { return {reinterpret_cast<SortItem*>(itemBytes.Data()), itemCount}; }
  // For entries that reach the stream limit, with the spaces of their copies or with the long
  // pair after them. `sorted`: the runs of copies when the items are sorted already.
  [[noreturn]] void ThrowStreamLimit(const std::vector<SameKeys>* sorted,
                                     const LongPairFacts* longPair);
  void WriteSortedStream(const std::vector<AddedSpaces>& added);

  LineReader& source;
  StdioFile& output;
  ProgressSink& progress;
  bool ignoreCase;
  std::uint64_t streamLimit;
  std::uint64_t streamBytes = 0;
  // The entries as records in the bytes they were read into, and one item per entry, in
  // source order until they are sorted.
  LargeBlock records;
  std::size_t recordsEnd = 0;
  LargeBlock itemBytes;
  std::size_t itemCount = 0;
  // Records whose key ends in a space, by offset: only they can meet a copy's added spaces.
  std::vector<std::uint32_t> spaceEnded;
  DroppedPairs dropped;
  std::uint64_t madeUnique = 0;
};

}  // namespace quillory
