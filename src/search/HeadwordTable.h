// Every headword of a dictionary decoded once and kept side by side in memory, for the
// strategies that test every headword (substring, suffix, word, soundex, re, regexp): one pass
// of memmem or RE2 over the joined text then replaces a decode, a fold and a test per headword.
//
// Lines: headword k (copies left out, in dictionary order) is line k of the text, ended by '\n':
// its rendered UTF-8 form, or that form case folded and without marks (a folded table, for
// substring, suffix and word). A headword whose rendered form holds a line break cannot be a
// line: its line is left empty, and it is kept apart whole (rendered), to be tested alone.
#pragma once

#include <quillory/search.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "search/TableMemory.h"

namespace quillory::search {

// The lines of a run of headwords. The arrays are charged to the shelf given as they are
// filled (TableMemory.h); the headwords kept apart, on the heap, are charged with the table.
struct __attribute__((visibility("hidden"))) HeadwordLines {
  explicit HeadwordLines(TableBudget::Shelf& shelf) : text(shelf), starts(shelf), skipped(shelf) {}
  TableArray<char> text;
  TableArray<std::uint32_t> starts;  // where each line starts in text; one more, the end
  std::uint32_t first = 0;           // the entry the run starts at
  // For each entry of the run without a line (a copy, or the information entry, which the walk
  // leaves out), in order, the number of lines before it: a line's entry is first, plus its
  // number, plus the entries without a line before it (no array of entries: 4 bytes a line).
  TableArray<std::uint32_t> skipped;
  struct Apart {
    std::size_t line = 0;
    std::string shown;
  };
  std::vector<Apart> apart;         // in line order
  std::vector<std::string> copied;  // the headwords, as stored, of the copies met

  std::string_view Text() const { return {text.data(), text.size()}; }
  std::size_t Lines() const { return starts.size() - 1; }
  // The entry of a line. Cost: a binary search of skipped.
  std::uint32_t Entry(std::size_t line) const;
  std::string_view Line(std::size_t line) const;
  // The line holding byte position of text, below its size.
  std::size_t LineAt(std::size_t position) const;
  bool IsApart(std::size_t line) const;
};

// The dictionary's headwords as runs in dictionary order, one made by each thread.
struct __attribute__((visibility("hidden"))) HeadwordTable {
  explicit HeadwordTable(TableBudget::Shelf& shelf) : heap(shelf) {}
  std::vector<HeadwordLines> parts;
  // The stored headwords that have copies (the headword with spaces appended), as CopyKey
  // gives them: only theirs need a lookup to count them.
  std::unordered_set<std::string> withCopies;
  // What the table holds on the heap (itself, the parts' headwords kept apart, the set's
  // nodes and buckets: an estimate of the allocator's share, within a few percent), charged.
  TableCharge heap;

  // The bytes charged to the shelf for it: its arrays' pages and heap.
  std::size_t Bytes() const;
  // The heap's bytes, as heap should be charged.
  std::size_t HeapBytes() const;
};

// A headword as the dictionary tells headwords apart: with 'A'..'Z' folded where it ignores
// case (there a copy of "Bank" may be spelled "bank ").
std::string CopyKey(std::string_view stored, bool ignoreCase);

// Most bytes of headwords a table holds: past it a dictionary is scanned headword by headword,
// as without a table, so that memory stays within about 1 GiB.
inline constexpr std::size_t MOST_TABLE_BYTES = std::size_t{512} << 20;

// A table, or why none was made.
struct __attribute__((visibility("hidden"))) MadeTable {
  std::optional<HeadwordTable> table;
  // None for want of room in the budget now, which a later scan may find; else none ever:
  // headwords beyond MOST_TABLE_BYTES, a headword not valid in the encoding, damage the decode
  // meets (a scan without the table reports those as it meets them).
  bool noRoom = false;
};

// The table of dictionary (folded or not), charged to shelf from its first headword on: where
// the shelf refuses a charge, the part made is freed and none is made. A stop requested is the
// Stopped error. Cost: every headword decoded, converted (and folded) once; memory the
// headwords' text plus 4 bytes a headword, in pages of its own. Where the dictionary is in
// memory and has at least 8,192 entries, threads (1 or more) threads share the work, a part
// each.
Result<MadeTable> BuildHeadwordTable(const Dictionary& dictionary, Encoding encoding, bool folded,
                                     unsigned threads, TableBudget::Shelf& shelf,
                                     std::stop_token stop);

}  // namespace quillory::search
