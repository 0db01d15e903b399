/*
 * Turns a dictionary source into a dictionary file in three steps that hand their results on
 * through members. Sort consumes the source and leaves the header texts, the entry count and a
 * sorted scratch file; Compress codes that file into three more scratch files; Write joins them
 * into the output and closes everything but the source. An entry count of zero makes the last two
 * steps skip their work, so in that order a scratch file is used only after it was made.
 */
#include "job/DictionaryGenerator.h"

#include "dictfile/DictionaryWriter.h"
#include "format/DictionaryFormat.h"
#include "format/FormatLimits.h"
#include "huffman/HuffmanEncoder.h"
#include "io/LineReader.h"
#include "job/HeaderText.h"
#include "sort/SortEntries.h"

namespace quillory {

DictionaryGenerator::DictionaryGenerator(StdioFile& source, StdioFile& output, std::uint32_t flags,
                                         ProgressSink& progress)
    : source(source), output(output), flags(flags), progress(progress) {}

void DictionaryGenerator::Sort() {
  LineReader lines(source);
  // The header lines are normalised as they are read: a line of any length, even one that
  // never ends, is consumed without being held.
  HeaderTextBuilder titleBuilder = HeaderTextBuilder::ForTitle();
  // The reads share one LineReader and so must follow the source's layout: first line the title,
  // second the description, the rest entries.
  lines.ReadLineInPieces([&](std::string_view piece) { titleBuilder.Add(piece); });
  NormalisedText normalisedTitle = titleBuilder.Finish();
  HeaderTextBuilder descriptionBuilder = HeaderTextBuilder::ForDescription();
  lines.ReadLineInPieces([&](std::string_view piece) { descriptionBuilder.Add(piece); });
  NormalisedText normalisedDescription = descriptionBuilder.Finish();
  title = std::move(normalisedTitle.text);
  droppedTitleBytes = normalisedTitle.droppedBytes;
  description = std::move(normalisedDescription.text);
  droppedDescriptionBytes = normalisedDescription.droppedBytes;

  sortedFile = StdioFile::CreateScratch();
  // A regular file is read again for its long definitions rather than holding them.
  StdioFile* rereadable = source.RegularFileSize() ? &source : nullptr;
  SortSummary sorted = SortEntries(lines, *sortedFile, (flags & FLAG_IGNORE_CASE) != 0,
                                   SORTED_STREAM_LIMIT, progress, rereadable);
  entryCount = static_cast<std::int32_t>(sorted.entryCount);
  dropped = std::move(sorted.dropped);
  headwordsMadeUnique = sorted.headwordsMadeUnique;
  sourceBytesRead = lines.BytesFromFile();
  if (lines.EndMark()) {
    // A mark that is the very last byte gives a count of 0 and is no early end.
    const BytesAfterMark unread = lines.CountBytesAfterMark();
    if (unread.count != 0) {
      endedEarly = EarlyEnd{*lines.EndMark(), unread};
    }
  }
}

void DictionaryGenerator::Compress() {
  if (entryCount == 0) {
    return;
  }
  treeFile = StdioFile::CreateScratch();
  offsetFile = StdioFile::CreateScratch();
  dataFile = StdioFile::CreateScratch();
  // Tree and data are entered as 0 because their sizes are known only after coding; the encoder
  // gets what everything else takes.
  const std::uint64_t bytesBesideTreeAndData = DictionaryFileSize(
      title.size(), description.size(), 0, static_cast<std::uint64_t>(entryCount), 0);
  EncodeSortedEntries(*sortedFile, *treeFile, *offsetFile, *dataFile, bytesBesideTreeAndData,
                      static_cast<std::uint32_t>(entryCount), progress);
}

void DictionaryGenerator::Write() {
  if (entryCount == 0) {
    Close();
    return;
  }
  const DictionaryHead head{flags, static_cast<std::uint32_t>(entryCount), title, description};
  progress.Report(ProgressStep::WritingDictionary, 0, static_cast<std::uint64_t>(entryCount));
  dictionaryBytes = WriteDictionaryFile(head, *treeFile, *offsetFile, *dataFile, output);
  Close();
}

void DictionaryGenerator::Close() {
  // A failed close throws here, and the scratch files are then closed by their destructors.
  output.Close();
  for (std::optional<StdioFile>* scratch : {&sortedFile, &treeFile, &offsetFile, &dataFile}) {
    if (scratch->has_value()) {
      (*scratch)->Close();
    }
  }
}

}  // namespace quillory
