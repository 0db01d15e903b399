// The compile job of one run: holds the run's streams and the values passed between its
// phases, which the entry point calls once each, in order: Sort, Compress, Write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "io/StdioFile.h"

namespace quillory {

class DictionaryGenerator {
 public:
  DictionaryGenerator(StdioFile& source, StdioFile& output, std::uint32_t flags);

  // Reads and normalises the title and description, then sorts the entries into sortedFile.
  void Sort();
  // Codes the sorted entries into the tree, offset and data scratch files; nothing when
  // there are no entries.
  void Compress();
  // Assembles the dictionary file; with no entries it stays empty. Ends by closing the
  // dictionary file and the scratch files through Close, so that every close is checked.
  void Write();

  std::int32_t EntryCount() const { return entryCount; }
  const std::string& Title() const { return title; }
  const std::string& Description() const { return description; }
  // Title bytes left out by the normalisation because the file cannot store them.
  std::size_t DroppedTitleBytes() const { return droppedTitleBytes; }
  std::size_t DroppedDescriptionBytes() const { return droppedDescriptionBytes; }

 private:
  // Closes the dictionary file and whichever scratch files exist, each close checked. The
  // source is only read, so its owner closes it.
  void Close();

  StdioFile& source;
  StdioFile& output;
  std::optional<StdioFile> sortedFile;
  std::optional<StdioFile> treeFile;
  std::optional<StdioFile> offsetFile;
  std::optional<StdioFile> dataFile;
  std::uint32_t flags;
  std::int32_t entryCount = 0;
  std::string title;
  std::string description;

  std::size_t droppedTitleBytes = 0;
  std::size_t droppedDescriptionBytes = 0;
};

}  // namespace quillory
