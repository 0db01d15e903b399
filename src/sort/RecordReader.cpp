#include "sort/RecordReader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "format/DictionaryFormat.h"
#include "io/ChunkBuffer.h"
#include "io/SourceBytes.h"

namespace quillory {
namespace {

// Bytes read a call: small enough that the lines are still in the cache when they are split.
constexpr std::size_t READ_BYTES = CHUNK_BYTES;

// Line ends a pair may hold beside its text: CR LF after the headword, CR before the LF of
// the definition.
constexpr std::size_t MOST_LINE_END_BYTES = 3;

// The longest headword of a long pair that is kept aside for the limit's message.
constexpr std::size_t KEPT_HEADWORD_BYTES = std::size_t{1} << 16;

}  // namespace

RecordReader::RecordReader(LineReader& source, LargeBlock& records, std::uint64_t streamLimit,
                           ProgressSink& progress)
    : source(source), progress(progress), records(records), streamLimit(streamLimit) {
  assert(streamLimit <= (std::uint64_t{1} << 32));
  // The records stay below the limit, and the pair being read within a read of it.
  records.Reserve(static_cast<std::size_t>(streamLimit) + 2 * READ_BYTES + MOST_LINE_END_BYTES);
  records.Grow(READ_BYTES);
}

std::size_t RecordReader::Find(std::uint8_t value, std::size_t from) const {
  const std::uint8_t* bytes = records.Data();
  const void* at = std::memchr(bytes + from, value, filled - from);
  return at == nullptr ? filled
                       : static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes);
}

bool RecordReader::HoldsSeparator(std::size_t from, std::size_t to) {
  // One search finds the next such byte for all the pairs up to it, so clean input is
  // searched once in all, not once a line.
  if (nextZero < from) {
    nextZero = Find(ENTRY_SEPARATOR, from);
  }
  if (nextFF < from) {
    nextFF = Find(ENTRY_TERMINATOR, from);
  }
  return nextZero < to || nextFF < to;
}

bool RecordReader::ReadMore() {
  if (inputEnded) {
    return false;
  }
  if (written != parsed) {
    // The unfinished pair moves down behind the records, so the buffer holds only records
    // and the one pair being read.
    std::memmove(records.Data() + written, records.Data() + parsed, filled - parsed);
    filled -= parsed - written;
    parsed = written;
    nextZero = Find(ENTRY_SEPARATOR, parsed);
    nextFF = Find(ENTRY_TERMINATOR, parsed);
  }
  progress.Report(ProgressStep::READING_ENTRIES, source.BytesFromFile(), recordCount);
  if (records.Capacity() - filled < READ_BYTES) {
    records.Grow(filled + READ_BYTES);
  }
  std::uint8_t* bytes = records.Data();
  std::size_t got = source.ReadRest({bytes + filled, READ_BYTES});
  if (got == 0) {
    inputEnded = true;
    return false;
  }
  if (const void* end = std::memchr(bytes + filled, END_OF_TEXT, got)) {
    got = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (bytes + filled));
    inputEnded = true;
    source.EndInRest(got, LineAt(filled + got));
  }
  const std::size_t before = filled;
  filled += got;
  std::memset(bytes + filled, 0, LargeBlock::SLACK_BYTES);
  if (nextZero == before) {
    nextZero = Find(ENTRY_SEPARATOR, before);
  }
  if (nextFF == before) {
    nextFF = Find(ENTRY_TERMINATOR, before);
  }
  return true;
}

std::uint64_t RecordReader::TakePairLine() {
  return source.LinesEnded() + 2 * pairsRead++ + 1;
}

std::uint64_t RecordReader::LineAt(std::size_t index) const {
  const std::uint8_t* bytes = records.Data();
  const std::uint64_t lineEnds =
      static_cast<std::uint64_t>(std::count(bytes + parsed, bytes + index, LINE_FEED));
  return source.LinesEnded() + 2 * pairsRead + skippedLineEnds + lineEnds + 1;
}

bool RecordReader::SkipLongPair() {
  longPair = {};
  if (headwordEnd != 0 && headwordEnd - 1 <= KEPT_HEADWORD_BYTES) {
    std::size_t length = headwordEnd - 1;
    const std::uint8_t* headword = records.Data() + parsed;
    if (length != 0 && headword[length - 1] == CARRIAGE_RETURN) {
      --length;
    }
    longPair.headword.assign(reinterpret_cast<const char*>(headword), length);
    longPair.headwordKept = true;
  }
  LineFacts lines[2];
  int line = 0;
  bool endsInCarriageReturn = false;
  std::size_t at = parsed;
  for (;;) {
    const std::uint8_t* start = records.Data() + at;
    const std::size_t count = filled - at;
    const auto* lineFeed = static_cast<const std::uint8_t*>(std::memchr(start, LINE_FEED, count));
    const std::size_t piece =
        lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : count;
    LineFacts& facts = lines[line];
    facts.length += piece;
    if (facts.length >= streamLimit) {
      // No record can hold this line, whatever its pair turns out to be: it is refused here,
      // so a line that never ends is not read for ever.
      longPair.recordBytes = lines[0].length + lines[1].length + 2;
      return true;
    }
    if (piece != 0) {
      facts.holdsSeparator = facts.holdsSeparator ||
                             std::memchr(start, ENTRY_SEPARATOR, piece) != nullptr ||
                             std::memchr(start, ENTRY_TERMINATOR, piece) != nullptr;
      endsInCarriageReturn = start[piece - 1] == CARRIAGE_RETURN;
    }
    if (lineFeed != nullptr) {
      if (endsInCarriageReturn) {
        --facts.length;
      }
      endsInCarriageReturn = false;
      at += piece + 1;
      if (++line == 2) {
        break;
      }
      continue;
    }
    // Nothing of the pair is kept: the next read goes where it began.
    parsed = filled = at = written;
    skippedLineEnds = static_cast<std::uint64_t>(line);
    if (!ReadMore()) {
      break;
    }
  }
  skippedLineEnds = 0;
  parsed = at;
  headwordEnd = 0;
  searched = 0;
  nextZero = Find(ENTRY_SEPARATOR, parsed);
  nextFF = Find(ENTRY_TERMINATOR, parsed);
  longPair.recordBytes = lines[0].length + lines[1].length + 2;
  const std::uint64_t headwordLine = TakePairLine();
  if (lines[0].length == 0) {
    dropped.Add(DropReason::EMPTY_HEADWORD, headwordLine);
  } else if (lines[1].length == 0) {
    dropped.Add(DropReason::EMPTY_DEFINITION, headwordLine);
  } else if (lines[0].holdsSeparator || lines[1].holdsSeparator) {
    dropped.Add(DropReason::SEPARATOR_BYTE, headwordLine);
  } else {
    return true;
  }
  return false;
}

bool RecordReader::PendingTooLong() const {
  return filled - parsed > streamLimit - streamBytes + MOST_LINE_END_BYTES;
}

RecordReader::Pending RecordReader::AwaitLineEnd() {
  searched = filled - parsed;
  if (PendingTooLong()) {
    return SkipLongPair() ? Pending::LONG_PAIR : Pending::SEARCH_AGAIN;
  }
  return ReadMore() ? Pending::SEARCH_AGAIN : Pending::INPUT_ENDED;
}

RecordReader::Outcome RecordReader::Next(Record& record) {
  for (;;) {
    const std::uint8_t* bytes = records.Data();  // again after every read: the buffer may move
    if (headwordEnd == 0) {
      const std::size_t from = parsed + searched;
      const void* lineFeed = std::memchr(bytes + from, LINE_FEED, filled - from);
      if (lineFeed == nullptr) {
        const Pending pending = AwaitLineEnd();
        if (pending == Pending::LONG_PAIR) {
          return Outcome::LONG_PAIR_REACHES_LIMIT;
        }
        if (pending == Pending::SEARCH_AGAIN) {
          continue;
        }
        // The input ends in a headword line: a pair without definition, dropped.
        if (filled != parsed) {
          dropped.Add(DropReason::EMPTY_DEFINITION, TakePairLine());
        }
        parsed = filled;
        searched = 0;
        return Outcome::END;
      }
      headwordEnd =
          static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineFeed) - bytes) - parsed + 1;
      searched = headwordEnd;
    }
    bool endsInLineFeed = false;
    {
      const std::size_t from = parsed + searched;
      const void* lineFeed = std::memchr(bytes + from, LINE_FEED, filled - from);
      if (lineFeed != nullptr) {
        searched =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineFeed) - bytes) - parsed;
        endsInLineFeed = true;
      } else {
        const Pending pending = AwaitLineEnd();
        if (pending == Pending::LONG_PAIR) {
          return Outcome::LONG_PAIR_REACHES_LIMIT;
        }
        if (pending == Pending::SEARCH_AGAIN) {
          continue;
        }
        // The input ends in the definition line; reading may have moved the pair.
        bytes = records.Data();
        searched = filled - parsed;
      }
    }
    const std::size_t definitionStart = parsed + headwordEnd;
    const std::size_t definitionLineEnd = parsed + searched;

    // The pair is whole. A CR before an LF belongs to the line end; at the input's end it
    // is an ordinary byte.
    std::size_t headwordLength = headwordEnd - 1;
    if (headwordLength != 0 && bytes[parsed + headwordLength - 1] == CARRIAGE_RETURN) {
      --headwordLength;
    }
    std::size_t definitionLength = definitionLineEnd - definitionStart;
    if (endsInLineFeed && definitionLength != 0 &&
        bytes[definitionLineEnd - 1] == CARRIAGE_RETURN) {
      --definitionLength;
    }
    const std::size_t pairStart = parsed;
    const bool usable = headwordLength != 0 && definitionLength != 0 &&
                        !HoldsSeparator(pairStart, definitionStart + definitionLength);
    const std::uint64_t line = TakePairLine();
    parsed = endsInLineFeed ? definitionLineEnd + 1 : definitionLineEnd;
    headwordEnd = 0;
    searched = 0;
    if (!usable) {
      dropped.Add(headwordLength == 0     ? DropReason::EMPTY_HEADWORD
                  : definitionLength == 0 ? DropReason::EMPTY_DEFINITION
                                          : DropReason::SEPARATOR_BYTE,
                  line);
      continue;
    }
    ++recordCount;

    const std::uint64_t recordLength = std::uint64_t{headwordLength} + definitionLength + 2;
    streamBytes += recordLength;
    std::uint8_t* out = records.Data();
    const std::size_t recordStart = written;
    if (recordStart + headwordLength + 1 == definitionStart) {
      // The usual case: the lines end in LF and follow the last record directly, so the two
      // line ends become the separator and the terminator and nothing moves.
      out[definitionStart - 1] = ENTRY_SEPARATOR;
      out[definitionStart + definitionLength] = ENTRY_TERMINATOR;
    } else {
      std::memmove(out + recordStart, out + pairStart, headwordLength);
      out[recordStart + headwordLength] = ENTRY_SEPARATOR;
      std::memmove(out + recordStart + headwordLength + 1, out + definitionStart, definitionLength);
      out[recordStart + headwordLength + 1 + definitionLength] = ENTRY_TERMINATOR;
    }
    written += static_cast<std::size_t>(recordLength);
    record = {static_cast<std::uint32_t>(recordStart), static_cast<std::uint32_t>(headwordLength)};
    // The record that reaches the limit is made all the same: it is in memory already, and
    // the limit's message may need its key.
    return streamBytes >= streamLimit ? Outcome::RECORD_REACHES_LIMIT : Outcome::RECORD;
  }
}

}  // namespace quillory
