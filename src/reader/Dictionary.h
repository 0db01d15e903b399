// A dictionary file whose structure has been checked as far as lookups rely on it: answers
// header questions, finds where each entry lies and decodes single entries. Copies are cheap
// and share the file.
#pragma once

#include <quillory/reader.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "format/BigEndian.h"
#include "reader/DecodeTable.h"
#include "reader/Entry.h"
#include "reader/EntryDecoder.h"
#include "reader/FileSource.h"
#include "reader/Outcome.h"

namespace quillory::reader {

class Dictionary {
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

  // Where entry index (below EntryCount()) lies, from its offset slot and the next; the slots
  // around it are checked here, the first time anything reads them.
  Outcome<EntrySpan> Locate(std::uint32_t index) const;

  // Asks the processor to start loading entry index's offset slot, or (entry) the first bytes
  // of the entry itself, which reads the slot now; for a search that knows its next probes.
  // Nothing for bytes read with pread, or for an index or offset out of range.
  void Prefetch(std::uint32_t index, bool entry) const {
    if (memory == nullptr || index >= entryCount) {
      return;
    }
    const std::uint8_t* slot = memory + offsetTableStart + std::uint64_t{4} * index;
    if (!entry) {
      __builtin_prefetch(slot);
      return;
    }
    const std::uint32_t start = ReadBE32(slot);
    if (start < FileSize()) {
      __builtin_prefetch(memory + start);
    }
  }

  // Decoded only up to the 0x00; out receives the headword. Errors name the entry.
  std::optional<FormatError> ReadHeadword(std::uint32_t index, std::string& out) const;
  // Compares entry index's headword with key, decoding only up to the byte that decides.
  Outcome<KeyComparison> CompareHeadword(std::uint32_t index, std::string_view key) const;
  // The same answer, faster, where the bytes are in memory and nothing is wrong; false when
  // CompareHeadword must answer instead (bytes read with pread, or a check that fails, whose
  // error it then gives). The hot path of every search.
  bool CompareHeadwordInMemory(std::uint32_t index, std::string_view key,
                               KeyComparison& result) const;
  // The whole entry, checked; an error names the entry and the damaged byte.
  Outcome<Entry> ReadEntry(std::uint32_t index) const;
  Outcome<StreamedEntry> StreamEntry(std::uint32_t index, EntrySink& sink) const;

 private:
  friend Outcome<Dictionary> ParseDictionary(std::shared_ptr<const FileSource> source);

  std::shared_ptr<const FileSource> source;
  const std::uint8_t* memory = nullptr;  // the source's bytes when they are in memory
  std::string title;
  std::string description;
  std::uint32_t flags = 0;
  std::uint32_t entryCount = 0;
  std::uint64_t offsetTableStart = 0;
  std::uint64_t entryDataStart = 0;
  std::shared_ptr<const DecodeTable> table;  // shared so copies stay cheap
};

// Checks the header, texts, tree table and the ends of the offset table; entries and the
// other offset slots are read only when asked for. The empty file is the empty dictionary.
Outcome<Dictionary> ParseDictionary(std::shared_ptr<const FileSource> source);
// The same over bytes that outlive the Dictionary.
Outcome<Dictionary> ParseDictionary(std::span<const std::uint8_t> file);

}  // namespace quillory::reader
