// Reads the entry lines of a source as headword/definition pairs and turns each usable pair
// into a record (headword, 0x00, definition, 0xFF) in a LargeBlock, in place: the source is
// read in large blocks straight into the buffer, and a record takes the place of its two
// lines, so that no entry is copied again. Pairs that span two reads are completed by the
// next read.
//
// The lines follow the source rules: LF ends a line, CR LF reads as LF, a lone CR is an
// ordinary byte and a byte 0x1A ends the input (the line reader is told where). Lines pair up
// by position; a pair with an empty line or a byte 0x00 or 0xFF is dropped, and counted.
//
// A definition of DEFINITION_ON_FILE_BYTES or more, from a source that can be read again by
// position, is read through a read at a time instead of being held, and left on the file
// (DefinitionOnFile.h): then the memory the records take does not grow with such an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/ChunkBuffer.h"
#include "io/LineReader.h"
#include "io/ProgressSink.h"
#include "sort/DefinitionOnFile.h"
#include "sort/DroppedPairs.h"
#include "sort/LargeBlock.h"

namespace quillory {

class RecordReader {
 public:
  // The shortest definition left on the file: a read's worth, so that a pair held costs at most
  // about two reads beside its headword.
  static constexpr std::size_t DEFINITION_ON_FILE_BYTES = CHUNK_BYTES;

  // Reads the rest of `source`, which must be positioned at the first entry line. The
  // records, counted with their separator and terminator, must stay below `streamLimit`
  // bytes, which must be at most 2^32. `progress` hears of every read. With
  // `leavesLongDefinitionsOnFile`, the source is a file that its reader began to read at its
  // start and that can be read again by position, so long definitions stay there.
  RecordReader(LineReader& source, LargeBlock& records, std::uint64_t streamLimit,
               ProgressSink& progress = NoProgress(), bool leavesLongDefinitionsOnFile = false);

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

  // Bytes of the records read so far, the definitions left on the file included.
  std::uint64_t StreamBytes() const { return streamBytes; }
  // Where the records in memory end.
  std::size_t RecordsEnd() const { return written; }
  // The definitions left on the file, in the order of their records.
  const std::vector<DefinitionOnFile>& DefinitionsOnFile() const { return onFile; }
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
  // would have been kept. Its headword is kept aside when it is not long itself. For a pair
  // whose definition is being left on the file, `definitionSoFar` and `afterCarriageReturn`
  // tell what was read of it before the bytes in the buffer.
  bool SkipLongPair(LineFacts definitionSoFar, bool afterCarriageReturn);
  // Adds a piece of a line without its LF to `facts`; `endsInCarriageReturn` tells of the last
  // byte of the line so far.
  static void AddToLine(LineFacts& facts, const std::uint8_t* piece, std::size_t count,
                        bool& endsInCarriageReturn);
  // For a pair whose headword is whole and whose definition has run to
  // DEFINITION_ON_FILE_BYTES without an LF: reads the definition through and leaves it on the
  // file. Gives the outcome, or nothing when the pair is dropped.
  std::optional<Outcome> LeaveDefinitionOnFile(Record& record);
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
  // Definitions left on the file, and the file's position of the byte at `filled`.
  bool leavesLongDefinitionsOnFile;
  std::uint64_t filledPosition = 0;
  std::vector<DefinitionOnFile> onFile;
};

}  // namespace quillory
