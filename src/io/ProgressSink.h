// Where the long steps of a compile tell how far they have come. A terminal line draws it;
// everything else ignores it. The steps call it about once per mebibyte of work, so that an
// implementation may look at the clock on every call.
#pragma once

#include <cstdint>

namespace quillory {

enum class ProgressStep {
  ReadingEntries,    // done: source bytes read; entries: pairs kept so far
  OrderingEntries,   // entries: the entries being put in order
  WritingSorted,     // entries: the entries being written in order
  CountingBytes,     // done: bytes of the sorted entries counted
  CodingEntries,     // done: entries coded; entries: all the entries
  WritingDictionary  // done: bytes of the dictionary file written
};

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Report(ProgressStep step, std::uint64_t done, std::uint64_t entries) = 0;
};

// A sink that ignores every report.
ProgressSink& NoProgress();

}  // namespace quillory
