// The compile job of one run: holds the run's streams and the values passed between its
// phases, which the entry point calls once each, in order: Sort, Compress, Write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "io/LineReader.h"
#include "io/ProgressSink.h"
#include "io/StdioFile.h"
#include "sort/DroppedPairs.h"

namespace quillory {

// A byte 0x1A that ended the input with bytes after it, which were not read.
struct EarlyEnd {
  EndOfTextMark mark;
  BytesAfterMark unread;  // at least one byte
};

class DictionaryGenerator {
 public:
  // `source` must be at its start; a regular file is read again by position for its long
  // definitions, so that those cost no memory (SortEntries). `progress` hears how far each
  // phase has come.
  DictionaryGenerator(StdioFile& source, StdioFile& output, std::uint32_t flags,
                      ProgressSink& progress = NoProgress());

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

  // What Sort found, for the run's messages.
  const DroppedPairs& Dropped() const { return dropped; }
  std::uint64_t HeadwordsMadeUnique() const { return headwordsMadeUnique; }
  const std::optional<EarlyEnd>& EndedEarly() const { return endedEarly; }
  std::uint64_t SourceBytesRead() const { return sourceBytesRead; }
  // The dictionary file's length, once Write is done.
  std::uint64_t DictionaryBytes() const { return dictionaryBytes; }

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
  ProgressSink& progress;
  std::int32_t entryCount = 0;
  std::string title;
  std::string description;

  std::size_t droppedTitleBytes = 0;
  std::size_t droppedDescriptionBytes = 0;
  DroppedPairs dropped;
  std::uint64_t headwordsMadeUnique = 0;
  std::optional<EarlyEnd> endedEarly;
  std::uint64_t sourceBytesRead = 0;
  std::uint64_t dictionaryBytes = 0;
};

}  // namespace quillory
