// Reads the entry lines of a source as headword/definition pairs, keeps the usable ones with
// every headword made unique, and writes them in headword order as the sorted entry stream:
// per entry the headword, 0x00, the definition, 0xFF.
#pragma once

#include <cstdint>
#include <string>

#include "format/FormatLimits.h"
#include "io/LineReader.h"
#include "io/StdioFile.h"
#include "sort/EntryStore.h"
#include "sort/TakenKeys.h"

namespace quillory {

class EntrySorter {
 public:
  // Reads `source` to its end and leaves the flushed stream in `sortedFile`. Throws
  // RunFailure on a read or write error, and as soon as the stream would reach
  // `streamLimit` bytes: reading stops there, before the source can fill the memory. When
  // most of the stream would be spaces appended to copies of headwords, the message names
  // the headword whose copies carry the longest run and how many copies it has so far.
  EntrySorter(LineReader& source, StdioFile& sortedFile, std::int32_t ignoreCase,
              std::uint64_t streamLimit = SORTED_STREAM_LIMIT);

  std::uint32_t EntryCount() const { return store.Size(); }
  // Length of the sorted entry stream in bytes.
  std::uint64_t StreamBytes() const { return streamBytes; }

 private:
  void ReadEntries();
  [[noreturn]] void ThrowStreamLimit() const;
  // For the entry that takes the stream to its limit: `key` with `spaces` appended.
  [[noreturn]] void ThrowStreamLimitAt(std::string_view key, std::size_t spaces) const;
  void AddEntry(TakenKeys& taken, std::string& headword, const std::string& definition);
  void WriteSortedStream();

  LineReader& source;
  StdioFile& output;
  bool ignoreCase;
  // Entries in source order; they are put in key order only once all are read.
  EntryStore store;
  std::uint64_t streamLimit;
  std::uint64_t streamBytes = 0;
  // What the limit's message needs to tell a source full of copies from a large one: the
  // spaces appended so far, and the entry that got the longest run of them.
  std::uint64_t appendedSpaces = 0;
  std::size_t longestRun = 0;
  std::uint32_t longestRunEntry = 0;
};

}  // namespace quillory
