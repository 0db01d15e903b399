// A dictionary file parsed and its structure checked as far as lookups rely on it: answers
// header questions, finds where each entry lies and decodes single entries. What the public
// quillory::Dictionary holds and every internal search walks. Copies are cheap and share the
// file.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "format/BigEndian.h"
#include "reader/DecodeTable.h"
#include "reader/Entry.h"
#include "reader/EntryShape.h"
#include "reader/FileSource.h"
#include "reader/HeadwordProbes.h"
#include "reader/Prefetch.h"
#include "reader/ReadErrors.h"
#include "reader/SearchTreeCache.h"
#include "reader/WindowTable.h"

namespace quillory::reader {

class ParsedFile {
 public:
  const std::string& Title() const { return title; }
  const std::string& Description() const { return description; }
  std::uint32_t Flags() const { return flags; }
  bool IgnoreCase() const;
  bool Gbk() const;
  std::uint32_t EntryCount() const { return entryCount; }

  std::uint64_t FileSize() const { return source->Size(); }
  std::uint64_t OffsetTableStart() const { return offsetTableStart; }
  std::uint64_t EntryDataStart() const { return entryDataStart; }
  const FileSource& Source() const { return *source; }
  // Precondition: EntryCount() is not 0.
  const DecodeTable& Table() const { return *table; }
  // The same file read through mapped, a source of the same bytes in memory: shares the decode
  // and window tables and the tree cache, or its absence (see Dictionary::Mapped). Cost: a copy
  // of the title and description.
  ParsedFile ReadThrough(std::shared_ptr<const FileSource> mapped) const;
  // Built on first use, not at opening, as only loops over many entries want it; safe to call
  // from several threads at once. Precondition: EntryCount() is not 0.
  const WindowTable& Windows() const;

  // Where entry index (below EntryCount()) lies, from its offset slot and the next; the slots
  // around it are checked here, the first time anything reads them.
  Result<EntrySpan> Locate(std::uint32_t index) const;

  // Asks the processor to start loading the offset slots and coded bytes of entries [begin,
  // end) at once, when they are in memory and span at most PREFETCH_BYTES: the last probes of
  // a search then wait for memory about once instead of once each. Nothing otherwise, or where
  // the slots at the ends are not in order.
  static constexpr std::uint64_t PREFETCH_BYTES = 4096;
  void PrefetchEntries(std::uint32_t begin, std::uint32_t end) const {
    if (memory == nullptr || begin >= end || end > entryCount) {
      return;
    }
    const std::uint8_t* slots = memory + offsetTableStart;
    const std::uint64_t from = ReadBE32(slots + std::uint64_t{4} * begin);
    const std::uint64_t to =
        end < entryCount ? ReadBE32(slots + std::uint64_t{4} * end) : FileSize();
    PrefetchFileBytes(from, to);
  }

  // Decoded only up to the 0x00; out receives the headword, its length is returned. Errors
  // name the entry.
  Result<std::size_t> ReadHeadword(std::uint32_t index, std::string& out) const;
  // Compares entry index's headword with key, decoding only up to the byte that decides.
  Result<KeyComparison> CompareHeadword(std::uint32_t index, std::string_view key) const;
  // The same answer, faster, where the bytes are in memory and nothing is wrong; false when
  // CompareHeadword must answer instead (bytes read with pread, or a check that fails, whose
  // error it then composes). The hot path of every search.
  bool CompareHeadwordInMemory(std::uint32_t index, std::string_view key,
                               KeyComparison& result) const;
  // The top levels of whole-dictionary searches, or nothing where the bytes are read with
  // pread (a search then reads few entries, which the cache would not save). Made on the first
  // search, not at opening; safe to call from several threads at once.
  const SearchTreeCache* TreeCache() const;
  // The start of entry index's headword as a cache node holds it, where the bytes are in memory
  // and the checks of Locate and DecodeHeadwordStart pass; false otherwise.
  bool HeadwordStartInMemory(std::uint32_t index, HeadwordStart& start) const;
  // At most maxBytes (1 or more) of entry index's headword into out; whether that is all of it.
  // Decodes only those bytes where they are in memory and sound; otherwise streams the entry.
  Result<bool> ReadHeadwordStart(std::uint32_t index, std::size_t maxBytes, std::string& out) const;
  // The whole entry, checked; an error names the entry and the damaged byte.
  Result<Entry> ReadEntry(std::uint32_t index) const;
  Result<StreamedEntry> StreamEntry(std::uint32_t index, EntrySink& sink) const;

 private:
  friend Result<ParsedFile> ParseFile(std::shared_ptr<const FileSource> source);

  // Where entry index lies when the bytes are in memory and Locate's checks pass.
  bool SpanInMemory(std::uint32_t index, EntrySpan& span) const;

  // Bytes [from, to) of the file, when in memory, in order and at most PREFETCH_BYTES.
  void PrefetchFileBytes(std::uint64_t from, std::uint64_t to) const {
    if (from < to && to <= FileSize() && to - from <= PREFETCH_BYTES) {
      PrefetchBytes(memory + from, static_cast<std::size_t>(to - from));
    }
  }

  std::shared_ptr<const FileSource> source;
  const std::uint8_t* memory = nullptr;  // the source's bytes when they are in memory
  std::string title;
  std::string description;
  std::uint32_t flags = 0;
  std::uint32_t entryCount = 0;
  std::uint64_t offsetTableStart = 0;
  std::uint64_t entryDataStart = 0;
  std::shared_ptr<const DecodeTable> table;  // shared so copies stay cheap
  struct LazyTreeCache {
    std::once_flag made;
    std::unique_ptr<const SearchTreeCache> cache;
  };
  std::shared_ptr<LazyTreeCache> treeCache;  // nothing where the bytes are read with pread
  struct LazyWindows {
    explicit LazyWindows(CodeTree tree) : tree(std::move(tree)) {}
    CodeTree tree;
    std::once_flag built;
    std::unique_ptr<const WindowTable> table;
  };
  std::shared_ptr<LazyWindows> windows;
};

// An error inside entry index, named after it ("entry 7: ..."); a failed read stays what it is.
ReadError NameEntry(std::uint32_t index, ReadError error);

// Checks the header, texts, tree table and the ends of the offset table; entries and the
// other offset slots are read only when asked for. The empty file is the empty dictionary.
Result<ParsedFile> ParseFile(std::shared_ptr<const FileSource> source);
// The same over bytes that outlive the ParsedFile.
Result<ParsedFile> ParseFile(std::span<const std::uint8_t> file);

}  // namespace quillory::reader
