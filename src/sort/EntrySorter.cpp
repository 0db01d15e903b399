#include "sort/EntrySorter.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "io/ChunkBuffer.h"
#include "io/RunFailure.h"
#include "sort/HeadwordCopies.h"
#include "sort/QuotedText.h"
#include "sort/SortedOrder.h"

namespace quillory {
namespace {

bool HoldsSeparator(const std::string& text) {
  return text.find_first_of(std::string_view("\x00\xFF", 2)) != std::string::npos;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void EntrySorter::ThrowStreamLimit() const {
  throw RunFailure("the entries reach the dictionary format's limit of " +
                   std::to_string(streamLimit) +
                   " bytes (headwords and definitions with two bytes each)");
}

void EntrySorter::ThrowStreamLimitAt(std::string_view key, std::size_t spaces) const {
  // Each copy of a headword takes one space more than the last, so n copies carry about
  // n*n/2 spaces: a source of a few hundred kilobytes reaches the limit that way. The spaces
  // are named as the cause only when they are most of the stream.
  if (appendedSpaces * 2 <= streamBytes) {
    ThrowStreamLimit();
  }
  // The copy with the longest run names the headword; the run is the end of its key.
  std::string_view copy = key;
  std::size_t run = spaces;
  if (spaces <= longestRun) {
    copy = store.Key(longestRunEntry);
    run = longestRun;
  }
  const std::string_view headword = copy.substr(0, copy.size() - run);
  HeadwordCopies copies = CountCopies(store, headword, ignoreCase);
  if (const auto spacesOfLast = SpacesAfterHeadword(key, headword, ignoreCase)) {
    ++copies.count;
    copies.mostSpaces = std::max(copies.mostSpaces, *spacesOfLast);
  }
  throw RunFailure(
      "the entries reach the dictionary format's limit of " + std::to_string(streamLimit) +
      " bytes, most of them spaces appended to repeated headwords: the " +
      std::to_string(copies.count) + " copies of the headword " + QuoteForMessage(headword) +
      " read so far carry up to " + std::to_string(copies.mostSpaces) + " appended spaces");
}

EntrySorter::EntrySorter(LineReader& source, StdioFile& sortedFile, std::int32_t ignoreCase,
                         std::uint64_t streamLimit)
    : source(source), output(sortedFile), ignoreCase(ignoreCase != 0), streamLimit(streamLimit) {
  ReadEntries();
  WriteSortedStream();
}

void EntrySorter::ReadEntries() {
  // No line of a kept entry can reach the stream limit, so longer lines are not stored whole.
  // The store's 32-bit lengths only bind a caller whose limit is beyond the format's.
  const std::size_t longestUsefulLine =
      std::min<std::uint64_t>(streamLimit, std::numeric_limits<std::uint32_t>::max() - 1);
  // Only needed while reading: its tables are gone before the sort needs memory.
  TakenKeys taken(store, ignoreCase);
  std::string headword;
  std::string definition;
  while (!source.AtEnd()) {
    const bool headwordWhole = source.ReadLine(headword, longestUsefulLine);
    const bool definitionWhole = source.ReadLine(definition, longestUsefulLine);
    if (headword.empty() || definition.empty()) {
      continue;
    }
    if (!headwordWhole || !definitionWhole) {
      ThrowStreamLimit();
    }
    if (HoldsSeparator(headword) || HoldsSeparator(definition)) {
      continue;
    }
    AddEntry(taken, headword, definition);
  }
}

void EntrySorter::AddEntry(TakenKeys& taken, std::string& headword, const std::string& definition) {
  const TakenKeys::FreeKey found = taken.MakeFree(headword);
  streamBytes += headword.size() + definition.size() + 2;
  appendedSpaces += found.spaces;
  if (streamBytes >= streamLimit) {
    ThrowStreamLimitAt(headword, found.spaces);
  }
  const std::uint32_t index = store.Add(headword, definition);
  taken.Take(index, found);
  if (found.spaces > longestRun) {
    longestRun = found.spaces;
    longestRunEntry = index;
  }
}

void EntrySorter::WriteSortedStream() {
  std::vector<std::uint8_t> chunk;
  chunk.reserve(CHUNK_BYTES);
  for (const std::uint32_t index : SortedOrder(store, ignoreCase)) {
    const std::string_view record = store.Record(index);
    if (chunk.size() + record.size() > CHUNK_BYTES) {
      output.Write(chunk);
      chunk.clear();
    }
    if (record.size() > CHUNK_BYTES) {
      output.Write(Bytes(record));  // a giant entry is not copied through the chunk
    } else {
      chunk.insert(chunk.end(), record.begin(), record.end());
    }
  }
  output.Write(chunk);
  output.Flush();
}

}  // namespace quillory
