// The message of a source whose entries reach the sorted stream's limit. Entries are read
// whole and their copies given spaces only after the sort, so the entry at which the limit is
// reached is found afterwards: the first, in source order, at which the records and the spaces
// of the entries up to it reach the limit, where reading them one by one would have stopped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sort/DefinitionOnFile.h"
#include "sort/SpacedCopies.h"

namespace quillory {

// What is known of a pair too long to be held, which follows the records.
struct LongPairFacts {
  std::uint64_t recordBytes;  // as a record would take
  bool headwordKnown;
  std::string_view headword;
};

// The message for the records [0, recordsEnd) of `records` in source order, with the spaces
// `copies` (by offset) gives them, the definitions `onFile` (by offset) left on the file and
// then `longPair`, if any, which reach `limit` together.
// When most of the stream up to that entry is appended spaces, the message names the headword
// whose copies carry the longest run, with its copies so far; else it gives the limit alone.
std::string StreamLimitMessage(const std::uint8_t* records, std::size_t recordsEnd,
                               std::span<const SpacedCopy> copies,
                               std::span<const DefinitionOnFile> onFile,
                               const LongPairFacts* longPair, std::uint64_t limit, bool ignoreCase);

// The message that gives the limit alone.
std::string PlainStreamLimitMessage(std::uint64_t limit);

}  // namespace quillory
