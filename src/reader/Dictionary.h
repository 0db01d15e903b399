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

  // Where entry index (below EntryCount()) lies, from its offset slot and the next; the slots
  // around it are checked here, the first time anything reads them.
  Outcome<EntrySpan> Locate(std::uint32_t index) const;

  // Decoded only up to the 0x00; out receives the headword. Errors name the entry.
  std::optional<FormatError> ReadHeadword(std::uint32_t index, std::string& out) const;
  // The whole entry, checked; an error names the entry and the damaged byte.
  Outcome<Entry> ReadEntry(std::uint32_t index) const;
  Outcome<StreamedEntry> StreamEntry(std::uint32_t index, EntrySink& sink) const;

 private:
  friend Outcome<Dictionary> ParseDictionary(std::shared_ptr<const FileSource> source);

  std::shared_ptr<const FileSource> source;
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
