/*
 * Does all its work while the object is constructed: reading, ordering, making headwords unique,
 * then writing. The records stay where they were read, and sorting moves only small items that
 * hold the first key bytes and the record's offset. Spaces that tell copies apart are never stored
 * in the records; they are kept as counts by sorted position and inserted as the stream is
 * written. Each step relies on the one before: the copies are found from the sorted runs, and the
 * writer matches counts to items by position.
 */
#include "sort/EntrySorter.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "format/DictionaryFormat.h"
#include "io/ChunkBuffer.h"
#include "io/RunFailure.h"
#include "sort/RecordKeys.h"
#include "sort/RecordReader.h"
#include "sort/RepeatCounter.h"
#include "sort/StreamLimit.h"

namespace quillory {
namespace {

// How many entries ahead the writer asks for a record, so that fetching them overlaps.
constexpr std::size_t PREFETCH_DISTANCE = 16;
constexpr std::size_t PREFETCH_LINES = 4;
constexpr std::uint8_t SPACE = 0x20;
// The shortest record: a byte of headword, 0x00, a byte of definition, 0xFF.
constexpr std::uint64_t MIN_RECORD_BYTES = 4;
// Entries written between two progress reports.
constexpr std::size_t PROGRESS_ENTRIES = std::size_t{1} << 16;

// Gathers the stream in chunks, so that the file gets few large writes.
class ChunkedWriter {
 public:
  explicit ChunkedWriter(StdioFile& file) : file(file) {}

  // Since used never exceeds the chunk size, the subtraction cannot wrap. Draining first keeps the
  // bytes in order even when a giant piece then goes straight to the file.
  void Put(const std::uint8_t* bytes, std::size_t count) {
    if (count > chunk.Size() - used) {
      Drain();
      if (count > chunk.Size()) {
        file.Write({bytes, count});  // a giant entry is not copied through the chunk
        return;
      }
    }
    std::memcpy(chunk.Data() + used, bytes, count);
    used += count;
  }
  // The run may be longer than the chunk, so it goes out in pieces that each fill the room left.
  void PutSpaces(std::uint64_t count) {
    while (count != 0) {
      if (used == chunk.Size()) {
        Drain();
      }
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.Size() - used));
      std::memset(chunk.Data() + used, SPACE, piece);
      used += piece;
      count -= piece;
    }
  }
  // There is no destructor to do this, so the last bytes reach the file only if the caller drains
  // at the end.
  void Drain() {
    file.Write({chunk.Data(), used});
    used = 0;
  }

 private:
  StdioFile& file;
  ChunkBuffer chunk;
  std::size_t used = 0;
};

}  // namespace

// Callers set recordsEnd first, because the message is built from the records up to there. Sorting
// here reorders the items, which does no harm as control never returns.
void EntrySorter::ThrowStreamLimit(const std::vector<SameKeys>* sorted,
                                   const LongPairFacts* longPair) {
  const std::vector<SameKeys> same =
      sorted != nullptr ? *sorted : SortRecords(Items(), records.Data(), ignoreCase);
  const std::vector<SpacedCopy> copies = FindSpacedCopies(Items(), same, spaceEnded, records.Data(),
                                                          ignoreCase, ChooseKeyHash(ignoreCase));
  throw RunFailure(
      StreamLimitMessage(records.Data(), recordsEnd, copies, longPair, streamLimit, ignoreCase));
}

EntrySorter::EntrySorter(LineReader& source, StdioFile& sortedFile, std::int32_t ignoreCase,
                         std::uint64_t streamLimit, ProgressSink& progress)
    : source(source),
      output(sortedFile),
      progress(progress),
      ignoreCase(ignoreCase != 0),
      streamLimit(std::min(streamLimit, SORTED_STREAM_LIMIT << 1)) {
  ReadEntries();
  progress.Report(ProgressStep::ORDERING_ENTRIES, 0, itemCount);
  const std::vector<SameKeys> same = SortRecords(Items(), records.Data(), this->ignoreCase);
  const UniqueKeys unique = MakeKeysUnique(Items(), same, spaceEnded, records.Data(),
                                           this->ignoreCase, this->streamLimit - streamBytes);
  if (!unique.fits) {
    ThrowStreamLimit(&same, nullptr);
  }
  streamBytes += unique.addedBytes;
  madeUnique = unique.added.size();
  WriteSortedStream(unique.added);
}

void EntrySorter::AddItem(SortItem item) {
  const std::size_t needed = (itemCount + 1) * sizeof(SortItem);
  if (needed > itemBytes.Capacity()) {
    itemBytes.Grow(needed);
  }
  std::memcpy(itemBytes.Data() + itemCount * sizeof(SortItem), &item, sizeof item);
  ++itemCount;
}

void EntrySorter::ReadEntries() {
  // The items grow in a block of their own that never moves or copies them either.
  itemBytes.Reserve(static_cast<std::size_t>(streamLimit / MIN_RECORD_BYTES * sizeof(SortItem)));
  RecordReader reader(source, records, streamLimit, progress);
  RecordReader::Record record;
  RepeatCounter repeats(ignoreCase);
  std::uint64_t spacesAtLeast = 0;  // what the copies read so far will carry, at least
  for (;;) {
    const RecordReader::Outcome outcome = reader.Next(record);
    if (outcome == RecordReader::Outcome::END) {
      dropped = reader.Dropped();
      break;
    }
    if (outcome == RecordReader::Outcome::LONG_PAIR_REACHES_LIMIT) {
      recordsEnd = reader.StreamBytes();
      const RecordReader::LongPair& pair = reader.LastLongPair();
      const LongPairFacts facts{pair.recordBytes, pair.headwordKept, pair.headword};
      ThrowStreamLimit(nullptr, &facts);
    }
    // Taken afresh for each record, because the block may move when it grows; what is kept is
    // therefore an offset, not a pointer.
    const std::uint8_t* key = records.Data() + record.offset;
    // The first key bytes are taken while the record is still in the cache.
    const std::uint32_t keyWord = ignoreCase ? KeyWord32<true>(key) : KeyWord32<false>(key);
    AddItem({keyWord, record.offset});
    // A kept headword has at least one byte, so the index cannot fall below zero.
    if (key[record.keyLength - 1] == SPACE) {
      spaceEnded.push_back(record.offset);
    }
    spacesAtLeast += repeats.Add(
        records.Data(), record.offset,
        std::string_view(reinterpret_cast<const char*>(key), record.keyLength), keyWord);
    // Checked after the item is added, so that the message counts this record too. With a limit of
    // 1000, 900 record bytes and 100 spaces already stop the reading.
    if (outcome == RecordReader::Outcome::RECORD_REACHES_LIMIT ||
        reader.StreamBytes() + spacesAtLeast >= streamLimit) {
      recordsEnd = reader.StreamBytes();
      ThrowStreamLimit(nullptr, nullptr);
    }
  }
  streamBytes = reader.StreamBytes();
  recordsEnd = streamBytes;
}

// One cursor walks the added spaces alongside the items, so they must be in ascending order of
// position.
void EntrySorter::WriteSortedStream(const std::vector<AddedSpaces>& added) {
  const std::span<const SortItem> items = Items();
  ChunkedWriter writer(output);
  const std::uint8_t* bytes = records.Data();
  auto nextAdded = added.begin();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % PROGRESS_ENTRIES == 0) {
      progress.Report(ProgressStep::WRITING_SORTED, i, items.size());
    }
    if (i + PREFETCH_DISTANCE < items.size()) {
      // The first lines of a record some entries ahead: most records are a few lines long.
      const std::uint8_t* ahead = bytes + items[i + PREFETCH_DISTANCE].offset;
      // A prefetch does not fault, so running past a short record's end is harmless.
      for (std::size_t line = 0; line < PREFETCH_LINES; ++line) {
        __builtin_prefetch(ahead + 64 * line);
      }
    }
    const std::uint8_t* record = bytes + items[i].offset;
    // Pairs containing 0xFF are dropped, so the first one found ends this record.
    const auto* end = static_cast<const std::uint8_t*>(
        std::memchr(record, ENTRY_TERMINATOR, recordsEnd - items[i].offset));
    const std::size_t length = static_cast<std::size_t>(end - record) + 1;
    if (nextAdded != added.end() && nextAdded->position == i) {
      // The key ends at its 0x00, and the spaces go before that byte: "cat" with two spaces is
      // written as three bytes, two spaces, then the rest from 0x00 on.
      const std::size_t keyLength = std::strlen(reinterpret_cast<const char*>(record));
      writer.Put(record, keyLength);
      writer.PutSpaces(nextAdded->spaces);
      writer.Put(record + keyLength, length - keyLength);
      ++nextAdded;
    } else {
      writer.Put(record, length);
    }
  }
  writer.Drain();
  output.Flush();
}

}  // namespace quillory
