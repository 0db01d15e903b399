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
                           ProgressSink& progress, bool leavesLongDefinitionsOnFile)
    : source(source),
      progress(progress),
      records(records),
      streamLimit(streamLimit),
      leavesLongDefinitionsOnFile(leavesLongDefinitionsOnFile) {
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
  progress.Report(ProgressStep::ReadingEntries, source.BytesFromFile(), recordCount);
  if (records.Capacity() - filled < READ_BYTES) {
    records.Grow(filled + READ_BYTES);
  }
  std::uint8_t* bytes = records.Data();
  const std::uint64_t position = source.RestPosition();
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
  filledPosition = position + got;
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

void RecordReader::AddToLine(LineFacts& facts, const std::uint8_t* piece, std::size_t count,
                             bool& endsInCarriageReturn) {
  facts.length += count;
  if (count != 0) {
    facts.holdsSeparator = facts.holdsSeparator ||
                           std::memchr(piece, ENTRY_SEPARATOR, count) != nullptr ||
                           std::memchr(piece, ENTRY_TERMINATOR, count) != nullptr;
    endsInCarriageReturn = piece[count - 1] == CARRIAGE_RETURN;
  }
}

bool RecordReader::SkipLongPair(LineFacts definitionSoFar, bool afterCarriageReturn) {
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
  LineFacts lines[2] = {{}, definitionSoFar};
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
    if (piece + facts.length >= streamLimit) {
      // No record can hold this line, whatever its pair turns out to be: it is refused here,
      // so a line that never ends is not read for ever.
      facts.length += piece;
      longPair.recordBytes = lines[0].length + lines[1].length + 2;
      return true;
    }
    AddToLine(facts, start, piece, endsInCarriageReturn);
    if (lineFeed != nullptr) {
      if (endsInCarriageReturn) {
        --facts.length;
      }
      // The definition goes on from what was read of it.
      endsInCarriageReturn = line == 0 && afterCarriageReturn;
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
    dropped.Add(DropReason::EmptyHeadword, headwordLine);
  } else if (lines[1].length == 0) {
    dropped.Add(DropReason::EmptyDefinition, headwordLine);
  } else if (lines[0].holdsSeparator || lines[1].holdsSeparator) {
    dropped.Add(DropReason::SeparatorByte, headwordLine);
  } else {
    return true;
  }
  return false;
}

std::optional<RecordReader::Outcome> RecordReader::LeaveDefinitionOnFile(Record& record) {
  std::size_t definitionStart = parsed + headwordEnd;
  const std::uint64_t position = filledPosition - (filled - definitionStart);
  LineFacts definition;
  bool endsInCarriageReturn = false;
  std::size_t next = 0;                 // where the input after the pair starts
  std::uint64_t pending = headwordEnd;  // the pair's bytes before the buffer's, with line ends
  for (;;) {
    const std::uint8_t* start = records.Data() + definitionStart;
    const std::size_t count = filled - definitionStart;
    const auto* lineFeed = static_cast<const std::uint8_t*>(std::memchr(start, LINE_FEED, count));
    if (lineFeed == nullptr && pending + count > streamLimit - streamBytes + MOST_LINE_END_BYTES) {
      // Where a pair held whole would be read through as too long to keep, so is this one.
      searched = filled - parsed;
      if (SkipLongPair(definition, endsInCarriageReturn)) {
        return Outcome::LongPairReachesLimit;
      }
      return std::nullopt;
    }
    const std::size_t piece =
        lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : count;
    AddToLine(definition, start, piece, endsInCarriageReturn);
    if (lineFeed != nullptr) {
      definition.length -= endsInCarriageReturn ? 1 : 0;
      next = definitionStart + piece + 1;
      break;
    }
    pending += count;
    filled = definitionStart;  // the bytes read of the definition stay on the file
    if (!ReadMore()) {
      next = filled;  // the input ends in the definition line
      break;
    }
    definitionStart = parsed + headwordEnd;  // the read moved the headword down
  }

  std::uint8_t* bytes = records.Data();
  const std::size_t pairStart = parsed;
  std::size_t headwordLength = headwordEnd - 1;
  if (headwordLength != 0 && bytes[pairStart + headwordLength - 1] == CARRIAGE_RETURN) {
    --headwordLength;
  }
  const bool headwordHoldsSeparator =
      std::memchr(bytes + pairStart, ENTRY_SEPARATOR, headwordLength) != nullptr ||
      std::memchr(bytes + pairStart, ENTRY_TERMINATOR, headwordLength) != nullptr;
  const std::uint64_t line = TakePairLine();
  headwordEnd = 0;
  searched = 0;
  parsed = next;
  if (headwordLength == 0 || headwordHoldsSeparator || definition.holdsSeparator) {
    dropped.Add(headwordLength == 0 ? DropReason::EmptyHeadword : DropReason::SeparatorByte, line);
    nextZero = Find(ENTRY_SEPARATOR, parsed);
    nextFF = Find(ENTRY_TERMINATOR, parsed);
    return std::nullopt;
  }
  if (headwordLength > definition.length) {
    dropped.AddLongHeadword(line);
  }
  ++recordCount;
  streamBytes += std::uint64_t{headwordLength} + definition.length + 2;
  // The record ends before `next`: the headword's line end and the definition's LF are at
  // least its two bytes after the headword; at the input's end nothing follows.
  const std::size_t recordStart = written;
  std::memmove(bytes + recordStart, bytes + pairStart, headwordLength);
  bytes[recordStart + headwordLength] = ENTRY_SEPARATOR;
  bytes[recordStart + headwordLength + 1] = ENTRY_TERMINATOR;
  written += headwordLength + 2;
  onFile.push_back({static_cast<std::uint32_t>(recordStart), position, definition.length});
  parsed = std::max(parsed, written);
  filled = std::max(filled, parsed);
  nextZero = Find(ENTRY_SEPARATOR, parsed);
  nextFF = Find(ENTRY_TERMINATOR, parsed);
  record = {static_cast<std::uint32_t>(recordStart), static_cast<std::uint32_t>(headwordLength)};
  return streamBytes >= streamLimit ? Outcome::RecordReachesLimit : Outcome::Record;
}

bool RecordReader::PendingTooLong() const {
  return filled - parsed > streamLimit - streamBytes + MOST_LINE_END_BYTES;
}

RecordReader::Pending RecordReader::AwaitLineEnd() {
  searched = filled - parsed;
  if (PendingTooLong()) {
    return SkipLongPair({}, false) ? Pending::LongPair : Pending::SearchAgain;
  }
  return ReadMore() ? Pending::SearchAgain : Pending::InputEnded;
}

RecordReader::Outcome RecordReader::Next(Record& record) {
  for (;;) {
    const std::uint8_t* bytes = records.Data();  // again after every read: the buffer may move
    if (headwordEnd == 0) {
      const std::size_t from = parsed + searched;
      const void* lineFeed = std::memchr(bytes + from, LINE_FEED, filled - from);
      if (lineFeed == nullptr) {
        const Pending pending = AwaitLineEnd();
        if (pending == Pending::LongPair) {
          return Outcome::LongPairReachesLimit;
        }
        if (pending == Pending::SearchAgain) {
          continue;
        }
        // The input ends in a headword line: a pair without definition, dropped.
        if (filled != parsed) {
          dropped.Add(DropReason::EmptyDefinition, TakePairLine());
        }
        parsed = filled;
        searched = 0;
        return Outcome::End;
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
        if (leavesLongDefinitionsOnFile &&
            filled - (parsed + headwordEnd) >= DEFINITION_ON_FILE_BYTES) {
          if (const std::optional<Outcome> outcome = LeaveDefinitionOnFile(record)) {
            return *outcome;
          }
          continue;
        }
        const Pending pending = AwaitLineEnd();
        if (pending == Pending::LongPair) {
          return Outcome::LongPairReachesLimit;
        }
        if (pending == Pending::SearchAgain) {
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
      dropped.Add(headwordLength == 0     ? DropReason::EmptyHeadword
                  : definitionLength == 0 ? DropReason::EmptyDefinition
                                          : DropReason::SeparatorByte,
                  line);
      continue;
    }
    if (headwordLength > definitionLength) {
      dropped.AddLongHeadword(line);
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
    return streamBytes >= streamLimit ? Outcome::RecordReachesLimit : Outcome::Record;
  }
}

}  // namespace quillory
