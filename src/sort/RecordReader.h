// Reads the entry lines of a source as headword/definition pairs and turns each usable pair
// into a record (headword, 0x00, definition, 0xFF) in a LargeBlock, in place: the source is
// read in large blocks straight into the buffer, and a record takes the place of its two
// lines, so that no entry is copied again. Pairs that span two reads are completed by the
// next read.
//
// The lines follow the source rules: LF ends a line, CR LF reads as LF, a lone CR is an
// ordinary byte and a byte 0x1A ends the input (the line reader is told where). Lines pair up
// by position; a pair with an empty line or a byte 0x00 or 0xFF is dropped, and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/LineReader.h"
#include "io/ProgressSink.h"
#include "sort/DroppedPairs.h"
#include "sort/LargeBlock.h"

namespace quillory {

class RecordReader {
 public:
  // Reads the rest of `source`, which must be positioned at the first entry line. The
  // records, counted with their separator and terminator, must stay below `streamLimit`
  // bytes, which must be at most 2^32. `progress` hears of every read.
  RecordReader(LineReader& source, LargeBlock& records, std::uint64_t streamLimit,
               ProgressSink& progress = NoProgress());

  struct Record {
    std::uint32_t offset;  // where the record starts in the buffer
    std::uint32_t keyLength;
  };
  enum class Outcome {
    Record,  // the next kept pair is in `record`
    End,     // the input has ended
    // With the record in `record` the records reach the stream limit; reading stopped there.
    RecordReachesLimit,
    // A pair too long to hold would take the records to the limit; reading stopped there, and
    // LastLongPair() tells what is known of it.
    LongPairReachesLimit
  };
  Outcome Next(Record& record);

  // The pair of LONG_PAIR_REACHES_LIMIT.
  struct LongPair {
    std::uint64_t recordBytes = 0;  // as a record would take
    bool headwordKept = false;      // whether `headword` holds its headword
    std::string headword;
  };
  const LongPair& LastLongPair() const { return longPair; }

  // Bytes of the records read so far.
  std::uint64_t StreamBytes() const { return streamBytes; }
  // The pairs left out so far.
  const DroppedPairs& Dropped() const { return dropped; }

 private:
  // What a pass over a line found.
  struct LineFacts {
    std::uint64_t length = 0;
    bool holdsSeparator = false;  // a byte 0x00 or 0xFF
  };

  // Reads more input behind the unparsed bytes; false when there is none.
  bool ReadMore();
  // Whether a byte 0x00 or 0xFF lies in [from, to) of the unparsed bytes.
  bool HoldsSeparator(std::size_t from, std::size_t to);
  std::size_t Find(std::uint8_t value, std::size_t from) const;
  // Whether the pair being read would, if kept, reach the limit whatever follows.
  bool PendingTooLong() const;
  // For a pair too long to keep: reads it through without storing it, and answers whether it
  // would have been kept. Its headword is kept aside when it is not long itself.
  bool SkipLongPair();
  // What became of a pair whose pending line has no LF in the buffer yet.
  enum class Pending {
    SearchAgain,  // more input was read, or a pair too long to keep was read through and dropped
    LongPair,     // a pair too long to keep would have been kept: LONG_PAIR_REACHES_LIMIT
    InputEnded    // the input ends in the pending line
  };
  // Marks the unparsed bytes as searched, then reads through a pair too long to hold, or
  // reads more input.
  Pending AwaitLineEnd();
  // Counts the pair that starts at `parsed` as read; returns the line of its headword.
  std::uint64_t TakePairLine();
  // The line of the byte at `index` of the unparsed bytes.
  std::uint64_t LineAt(std::size_t index) const;

  LineReader& source;
  ProgressSink& progress;
  LargeBlock& records;
  std::uint64_t streamLimit;
  std::uint64_t streamBytes = 0;
  bool inputEnded = false;
  // Pairs read, kept or not, and kept: every pair takes two lines, so the first tells a pair's
  // line.
  std::uint64_t pairsRead = 0;
  std::uint64_t recordCount = 0;
  // Line ends of a long pair being read through that are no longer in the buffer.
  std::uint64_t skippedLineEnds = 0;
  DroppedPairs dropped;

  // Buffer positions: records end at `written`; the unparsed input runs from `parsed` to
  // `filled`.
  std::size_t written = 0;
  std::size_t parsed = 0;
  std::size_t filled = 0;
  // How far the lines of the pair at `parsed` have been searched for their LF, so that a long
  // pair read in many blocks is searched once.
  std::size_t headwordEnd = 0;  // 0: headword LF not found yet; else its offset from `parsed` + 1
  std::size_t searched = 0;     // bytes from `parsed` known to hold no LF of the pending line
  // The first 0x00 and 0xFF at or after `parsed`, or `filled` when there is none.
  std::size_t nextZero = 0;
  std::size_t nextFF = 0;
  LongPair longPair;
};

}  // namespace quillory
