#include "sort/StreamLimit.h"

#include <cstring>
#include <optional>

#include "format/DictionaryFormat.h"
#include "sort/HeadwordCopies.h"
#include "sort/QuotedText.h"

namespace quillory {
namespace {

std::string_view KeyAt(const std::uint8_t* records, std::size_t offset) {
  const char* key = reinterpret_cast<const char*>(records + offset);
  return {key, std::strlen(key)};
}

std::size_t RecordLength(const std::uint8_t* records, std::size_t offset, std::size_t end) {
  const auto* terminator = static_cast<const std::uint8_t*>(
      std::memchr(records + offset, ENTRY_TERMINATOR, end - offset));
  return static_cast<std::size_t>(terminator - (records + offset)) + 1;
}

// The entries one by one in source order, each with the spaces it gets.
class SourceOrder {
 public:
  SourceOrder(const std::uint8_t* records, std::size_t end, std::span<const SpacedCopy> copies,
              std::span<const DefinitionOnFile> onFile)
      : records(records), end(end), copies(copies), onFile(onFile) {}

  struct Entry {
    std::size_t offset;
    std::uint64_t length;  // of its record in the stream
    SpacedKey key;
  };
  std::optional<Entry> Next() {
    if (at == end) {
      return std::nullopt;
    }
    const std::size_t inMemory = RecordLength(records, at, end);
    Entry entry{at, inMemory, {KeyAt(records, at), 0}};
    if (copy != copies.size() && copies[copy].offset == at) {
      entry.key.spaces = copies[copy++].spaces;
    }
    if (definition != onFile.size() && onFile[definition].recordOffset == at) {
      entry.length += onFile[definition++].length;
    }
    at += inMemory;
    return entry;
  }

 private:
  const std::uint8_t* records;
  std::size_t end;
  std::span<const SpacedCopy> copies;
  std::span<const DefinitionOnFile> onFile;
  std::size_t at = 0;
  std::size_t copy = 0;
  std::size_t definition = 0;
};

}  // namespace

std::string PlainStreamLimitMessage(std::uint64_t limit) {
  return "the entries reach the dictionary format's limit of " + std::to_string(limit) +
         " bytes (headwords and definitions with two bytes each)";
}

std::string StreamLimitMessage(const std::uint8_t* records, std::size_t recordsEnd,
                               std::span<const SpacedCopy> copies,
                               std::span<const DefinitionOnFile> onFile,
                               const LongPairFacts* longPair, std::uint64_t limit,
                               bool ignoreCase) {
  // Walk to the entry that reaches the limit, noting the first entry with the longest run of
  // spaces before it.
  std::uint64_t streamBytes = 0;
  std::uint64_t appendedSpaces = 0;
  std::uint64_t longestRun = 0;
  std::string_view longestRunKey;
  SpacedKey last{{}, 0};
  bool lastKnown = true;
  SourceOrder order(records, recordsEnd, copies, onFile);
  std::size_t lastOffset = recordsEnd;
  for (auto entry = order.Next();; entry = order.Next()) {
    if (!entry) {
      // The records alone stay below: the long pair after them takes the stream there.
      streamBytes += longPair != nullptr ? longPair->recordBytes : 0;
      lastKnown = longPair != nullptr && longPair->headwordKnown;
      last = {lastKnown ? longPair->headword : std::string_view(), 0};
      break;
    }
    streamBytes += entry->length + entry->key.spaces;
    appendedSpaces += entry->key.spaces;
    if (streamBytes >= limit) {
      last = entry->key;
      lastOffset = entry->offset;
      break;
    }
    if (entry->key.spaces > longestRun) {
      longestRun = entry->key.spaces;
      longestRunKey = entry->key.key;
    }
  }
  // Each copy of a headword takes one space more than the last, so n copies carry about
  // n*n/2 spaces: a source of a few hundred kilobytes reaches the limit that way. The spaces
  // are named as the cause only when they are most of the stream.
  if (appendedSpaces * 2 <= streamBytes) {
    return PlainStreamLimitMessage(limit);
  }
  // The copy with the longest run names the headword: its key, without the spaces the run
  // added, is the headword as the source has it.
  const std::string_view headword = last.spaces > longestRun ? last.key : longestRunKey;
  HeadwordCopies found;
  SourceOrder again(records, recordsEnd, copies, onFile);
  for (auto entry = again.Next(); entry && entry->offset < lastOffset; entry = again.Next()) {
    CountCopy(found, entry->key, headword, ignoreCase);
  }
  if (lastKnown) {
    CountCopy(found, last, headword, ignoreCase);
  }
  return "the entries reach the dictionary format's limit of " + std::to_string(limit) +
         " bytes, most of them spaces appended to repeated headwords: the " +
         std::to_string(found.count) + " copies of the headword " + QuoteForMessage(headword) +
         " read so far carry up to " + std::to_string(found.mostSpaces) + " appended spaces";
}

}  // namespace quillory
