// A dictionary file whose structure has been checked: a view over the file's bytes (which the
// caller keeps alive) that answers header questions and decodes single entries. A file of 0
// bytes is the dictionary without entries: it has no header, so its title and description are
// empty and its flags 0.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "reader/DecodeTable.h"
#include "reader/Entry.h"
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

  std::uint64_t FileSize() const { return file.size(); }
  std::uint64_t EntryDataStart() const { return entryDataStart; }
  // Where entry i's bit stream starts and where it must end (the next entry or end of file).
  std::uint64_t EntryStart(std::uint32_t index) const;
  std::uint64_t EntryEnd(std::uint32_t index) const;

  // Entry index (below EntryCount()); an error names the entry and the damaged byte.
  Outcome<Entry> ReadEntry(std::uint32_t index) const;

 private:
  friend Outcome<Dictionary> ParseDictionary(std::span<const std::uint8_t> file);

  std::span<const std::uint8_t> file;
  std::string title;
  std::string description;
  std::uint32_t flags = 0;
  std::uint32_t entryCount = 0;
  std::uint64_t offsetTableStart = 0;
  std::uint64_t entryDataStart = 0;
  std::shared_ptr<const DecodeTable> table;  // shared so copies of the view stay cheap
};

// Checks the whole structure of a dictionary file (header, texts, tree table, offset table)
// before anything is answered; entries are decoded only when asked for. An empty file passes.
Outcome<Dictionary> ParseDictionary(std::span<const std::uint8_t> file);

}  // namespace quillory::reader
