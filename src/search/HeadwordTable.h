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
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillory::search {

// The lines of a run of headwords.
struct HeadwordLines {
  std::string text;
  std::vector<std::uint32_t> starts;   // where each line starts in text; one more, the end
  std::vector<std::uint32_t> indexes;  // the entry of each line
  struct Apart {
    std::size_t line = 0;
    std::string shown;
  };
  std::vector<Apart> apart;         // in line order
  std::vector<std::string> copied;  // the headwords, as stored, of the copies met

  std::size_t Lines() const { return indexes.size(); }
  std::string_view Line(std::size_t line) const;
  // The line holding byte position of text, below its size.
  std::size_t LineAt(std::size_t position) const;
  bool IsApart(std::size_t line) const;
};

// The dictionary's headwords as runs in dictionary order, one made by each thread.
struct HeadwordTable {
  std::vector<HeadwordLines> parts;
  // The stored headwords that have copies (the headword with spaces appended), as CopyKey
  // gives them: only theirs need a lookup to count them.
  std::unordered_set<std::string> withCopies;

  // The memory it holds, as a TableBudget counts it: its buffers' capacities and the set's
  // nodes and buckets (an estimate of the allocator's share, within a few percent).
  std::size_t Bytes() const;
};

// The tables a TableBudget keeps, each under the key of the one who made it, in order of use.
// Lock order: a Searcher's table lock, then the shelf's; never the other way.
// Hidden: the library exports what the public headers declare, and this is its own.
struct __attribute__((visibility("hidden"))) TableBudget::Shelf {
  explicit Shelf(std::size_t bytes) : bytes(bytes) {}
  // The table kept under key, now the most recently used; null where none is kept.
  std::shared_ptr<const HeadwordTable> Find(const void* key);
  // Keeps table under key (none kept there before), dropping the least recently used tables
  // until it fits; one larger than the budget is not kept. The dropped are freed after the
  // lock is released, or by the last scan still reading one.
  void Keep(const void* key, std::shared_ptr<const HeadwordTable> table);
  // Drops what is kept under key (its Searcher goes).
  void Forget(const void* key);

  struct Kept {
    const void* key;
    std::shared_ptr<const HeadwordTable> table;
    std::size_t bytes;
  };
  const std::size_t bytes;
  mutable std::mutex mutex;
  std::size_t used = 0;
  std::uint64_t dropped = 0;
  std::list<Kept> order;  // the most recently used first
  std::unordered_map<const void*, std::list<Kept>::iterator> where;
};

// A headword as the dictionary tells headwords apart: with 'A'..'Z' folded where it ignores
// case (there a copy of "Bank" may be spelled "bank ").
std::string CopyKey(std::string_view stored, bool ignoreCase);

// Most bytes of headwords a table holds: past it a dictionary is scanned headword by headword,
// as without a table, so that memory stays within about 1 GiB.
inline constexpr std::size_t MOST_TABLE_BYTES = std::size_t{512} << 20;

// The table of dictionary (folded or not), or nothing (an empty optional inside the result)
// where one cannot be made: headwords beyond MOST_TABLE_BYTES, a headword not valid in the
// encoding, damage the decode meets (a scan without the table reports those as it meets them).
// A stop requested is the Stopped error. Cost: every headword decoded, converted (and folded)
// once; memory the headwords' text plus 8 bytes a headword. Where the dictionary is in memory
// and has at least 8,192 entries, threads (1 or more) threads share the work, a part each.
Result<std::optional<HeadwordTable>> BuildHeadwordTable(const Dictionary& dictionary,
                                                        Encoding encoding, bool folded,
                                                        unsigned threads, std::stop_token stop);

}  // namespace quillory::search
