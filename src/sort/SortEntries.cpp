#include "sort/SortEntries.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "format/DictionaryFormat.h"
#include "io/ChunkBuffer.h"
#include "io/RunFailure.h"
#include "io/SourceBytes.h"
#include "sort/LargeBlock.h"
#include "sort/RecordKeys.h"
#include "sort/RecordReader.h"
#include "sort/RepeatCounter.h"
#include "sort/SortedOrder.h"
#include "sort/SpacedCopies.h"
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
  void Drain() {
    file.Write({chunk.Data(), used});
    used = 0;
  }

 private:
  StdioFile& file;
  ChunkBuffer chunk;
  std::size_t used = 0;
};

// One sort's state: the records as read, one item per record, and what is counted on the way.
class Sorter {
 public:
  Sorter(LineReader& source, StdioFile& sortedFile, bool ignoreCase, std::uint64_t streamLimit,
         ProgressSink& progress, StdioFile* rereadable)
      : source(source),
        rereadable(rereadable),
        output(sortedFile),
        progress(progress),
        ignoreCase(ignoreCase),
        streamLimit(std::min(streamLimit, SORTED_STREAM_LIMIT << 1)) {}

  SortSummary Run();

 private:
  void ReadEntries();
  void AddItem(SortItem item);
  std::span<SortItem> Items() { return {reinterpret_cast<SortItem*>(itemBytes.Data()), itemCount}; }
  // For entries that reach the stream limit, with the spaces of their copies or with the long
  // pair after them. `sorted`: the runs of copies when the items are sorted already.
  [[noreturn]] void ThrowStreamLimit(const std::vector<SameKeys>* sorted,
                                     const LongPairFacts* longPair);
  void WriteSortedStream(const std::vector<AddedSpaces>& added);
  // Copies the definition of the record at `offset`, left on the file, to the stream.
  void CopyDefinitionOnFile(std::uint32_t offset, ChunkedWriter& writer, ChunkBuffer& chunk);

  LineReader& source;
  StdioFile* rereadable;
  StdioFile& output;
  ProgressSink& progress;
  const bool ignoreCase;
  const std::uint64_t streamLimit;
  std::uint64_t streamBytes = 0;
  // The entries as records in the bytes they were read into, and one item per entry, in
  // source order until they are sorted.
  LargeBlock records;
  std::size_t recordsEnd = 0;
  LargeBlock itemBytes;
  std::size_t itemCount = 0;
  // Records whose key ends in a space, by offset: only they can meet a copy's added spaces.
  std::vector<std::uint32_t> spaceEnded;
  std::vector<DefinitionOnFile> onFile;  // by record offset
  DroppedPairs dropped;
};

void Sorter::ThrowStreamLimit(const std::vector<SameKeys>* sorted, const LongPairFacts* longPair) {
  const std::vector<SameKeys> same =
      sorted != nullptr ? *sorted : SortRecords(Items(), records.Data(), ignoreCase);
  const std::vector<SpacedCopy> copies = FindSpacedCopies(Items(), same, spaceEnded, records.Data(),
                                                          ignoreCase, ChooseKeyHash(ignoreCase));
  throw RunFailure(StreamLimitMessage(records.Data(), recordsEnd, copies, onFile, longPair,
                                      streamLimit, ignoreCase));
}

SortSummary Sorter::Run() {
  ReadEntries();
  progress.Report(ProgressStep::OrderingEntries, 0, itemCount);
  const std::vector<SameKeys> same = SortRecords(Items(), records.Data(), ignoreCase);
  const UniqueKeys unique = MakeKeysUnique(Items(), same, spaceEnded, records.Data(), ignoreCase,
                                           streamLimit - streamBytes);
  if (!unique.fits) {
    ThrowStreamLimit(&same, nullptr);
  }
  streamBytes += unique.addedBytes;
  WriteSortedStream(unique.added);
  // Both counts fit: every entry holds at least MIN_RECORD_BYTES of a stream below 2^32 bytes.
  return SortSummary{static_cast<std::uint32_t>(itemCount),
                     static_cast<std::uint32_t>(unique.added.size()), streamBytes,
                     std::move(dropped)};
}

void Sorter::AddItem(SortItem item) {
  const std::size_t needed = (itemCount + 1) * sizeof(SortItem);
  if (needed > itemBytes.Capacity()) {
    itemBytes.Grow(needed);
  }
  std::memcpy(itemBytes.Data() + itemCount * sizeof(SortItem), &item, sizeof item);
  ++itemCount;
}

void Sorter::ReadEntries() {
  // The items grow in a block of their own that never moves or copies them either.
  itemBytes.Reserve(static_cast<std::size_t>(streamLimit / MIN_RECORD_BYTES * sizeof(SortItem)));
  RecordReader reader(source, records, streamLimit, progress, rereadable != nullptr);
  RecordReader::Record record;
  RepeatCounter repeats(ignoreCase);
  std::uint64_t spacesAtLeast = 0;  // what the copies read so far will carry, at least
  for (;;) {
    const RecordReader::Outcome outcome = reader.Next(record);
    if (outcome == RecordReader::Outcome::End) {
      dropped = reader.Dropped();
      break;
    }
    if (outcome == RecordReader::Outcome::LongPairReachesLimit) {
      recordsEnd = reader.RecordsEnd();
      onFile = reader.DefinitionsOnFile();
      const RecordReader::LongPair& pair = reader.LastLongPair();
      const LongPairFacts facts{pair.recordBytes, pair.headwordKept, pair.headword};
      ThrowStreamLimit(nullptr, &facts);
    }
    const std::uint8_t* key = records.Data() + record.offset;
    // The first key bytes are taken while the record is still in the cache.
    const std::uint32_t keyWord = ignoreCase ? KeyWord32<true>(key) : KeyWord32<false>(key);
    AddItem({keyWord, record.offset});
    if (key[record.keyLength - 1] == SPACE) {
      spaceEnded.push_back(record.offset);
    }
    spacesAtLeast += repeats.Add(
        records.Data(), record.offset,
        std::string_view(reinterpret_cast<const char*>(key), record.keyLength), keyWord);
    if (outcome == RecordReader::Outcome::RecordReachesLimit ||
        reader.StreamBytes() + spacesAtLeast >= streamLimit) {
      recordsEnd = reader.RecordsEnd();
      onFile = reader.DefinitionsOnFile();
      ThrowStreamLimit(nullptr, nullptr);
    }
  }
  streamBytes = reader.StreamBytes();
  recordsEnd = reader.RecordsEnd();
  onFile = reader.DefinitionsOnFile();
}

void Sorter::WriteSortedStream(const std::vector<AddedSpaces>& added) {
  const std::span<const SortItem> items = Items();
  ChunkedWriter writer(output);
  ChunkBuffer copyChunk(onFile.empty() ? 0 : CHUNK_BYTES);
  const std::uint8_t* bytes = records.Data();
  auto nextAdded = added.begin();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % PROGRESS_ENTRIES == 0) {
      progress.Report(ProgressStep::WritingSorted, i, items.size());
    }
    if (i + PREFETCH_DISTANCE < items.size()) {
      // The first lines of a record some entries ahead: most records are a few lines long.
      const std::uint8_t* ahead = bytes + items[i + PREFETCH_DISTANCE].offset;
      for (std::size_t line = 0; line < PREFETCH_LINES; ++line) {
        __builtin_prefetch(ahead + 64 * line);
      }
    }
    const std::uint8_t* record = bytes + items[i].offset;
    const auto* end = static_cast<const std::uint8_t*>(
        std::memchr(record, ENTRY_TERMINATOR, recordsEnd - items[i].offset));
    // A record whose definition is on the file ends in 0x00 0xFF; it is put in between.
    const bool definitionOnFile = end[-1] == ENTRY_SEPARATOR;
    const std::size_t length = static_cast<std::size_t>(end - record) + (definitionOnFile ? 0 : 1);
    if (nextAdded != added.end() && nextAdded->position == i) {
      const std::size_t keyLength = std::strlen(reinterpret_cast<const char*>(record));
      writer.Put(record, keyLength);
      writer.PutSpaces(nextAdded->spaces);
      writer.Put(record + keyLength, length - keyLength);
      ++nextAdded;
    } else {
      writer.Put(record, length);
    }
    if (definitionOnFile) {
      CopyDefinitionOnFile(items[i].offset, writer, copyChunk);
      writer.Put(end, 1);
    }
  }
  writer.Drain();
  output.Flush();
}

void Sorter::CopyDefinitionOnFile(std::uint32_t offset, ChunkedWriter& writer, ChunkBuffer& chunk) {
  const auto definition = std::lower_bound(
      onFile.begin(), onFile.end(), offset,
      [](const DefinitionOnFile& on, std::uint32_t at) { return on.recordOffset < at; });
  // Read as it was, the definition holds no line end and no byte that ends a record.
  const auto readsAsBefore = [](const std::uint8_t* bytes, std::size_t count) {
    return std::memchr(bytes, LINE_FEED, count) == nullptr &&
           std::memchr(bytes, ENTRY_SEPARATOR, count) == nullptr &&
           std::memchr(bytes, ENTRY_TERMINATOR, count) == nullptr;
  };
  for (std::uint64_t copied = 0; copied < definition->length;) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk.Size(), definition->length - copied));
    const std::size_t got =
        rereadable->ReadAt(definition->position + copied, chunk.Span().first(wanted));
    if (got != wanted || !readsAsBefore(chunk.Data(), got)) {
      throw RunFailure(rereadable->Name() +
                       " changed while it was read: a long definition no longer reads as it did");
    }
    writer.Put(chunk.Data(), got);
    copied += got;
  }
}

}  // namespace

SortSummary SortEntries(LineReader& source, StdioFile& sortedFile, bool ignoreCase,
                        std::uint64_t streamLimit, ProgressSink& progress, StdioFile* rereadable) {
  return Sorter(source, sortedFile, ignoreCase, streamLimit, progress, rereadable).Run();
}

}  // namespace quillory
