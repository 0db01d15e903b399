// Writes imported entries as a dictionary source, the text the compile job reads: the title
// line, the description line, then a headword line and a definition line per entry. An import
// streams its entries through here into a scratch file, so that memory holds one entry at a
// time and the dictionary comes out of the same job, byte for byte, as from that source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/ProgressSink.h"
#include "io/StdioFile.h"
#include "sort/DroppedPairs.h"

namespace quillory {

// What an import found, for its summary.
struct ImportCounts {
  std::uint64_t entries = 0;           // pairs written, synonyms included
  std::uint64_t synonyms = 0;          // of them, from synonyms and further headwords
  std::uint64_t resourcesLeftOut = 0;  // fields of sound, pictures and other resources
  std::uint64_t withoutText = 0;       // entries left out: they held nothing but resources
  std::uint64_t unstorable = 0;        // entries left out: a byte 0x1A, which ends a source
  std::uint64_t firstUnstorable = 0;   // the number of the first such entry in the input
  // Pairs left out as a compile would drop them, with their numbers in the input: left out
  // here already, so that messages can name the input's entry rather than a source line.
  DroppedPairs dropped;
};

class SourceWriter {
 public:
  // Writes the header lines to `scratch`, which must outlive the writer. `title` and
  // `description` are raw text: their line breaks become `\n`, and a 0x1A byte is left out.
  SourceWriter(StdioFile& scratch, std::string_view title, std::string_view description,
               ProgressSink& progress = NoProgress());

  // Writes one pair. `headword` is stored as it is, except that a line break in it becomes a
  // blank (a source line cannot hold one); `escapedDefinition` is already in the escaped form
  // (see ImportText.h). A pair holding a byte 0x1A is left out and counted. `number` is the
  // entry's place in the input, for messages. A pair the compile would drop (an empty text, a
  // byte 0x00 or 0xFF) is counted in `dropped` instead of written. Cost: a buffered write of both
  // lines.
  void Add(std::string_view headword, std::string_view escapedDefinition, bool synonym,
           std::uint64_t number);

  ImportCounts& Counts() { return counts; }
  const ImportCounts& Counts() const { return counts; }

 private:
  void WriteLine(std::string_view line);

  StdioFile& scratch;
  ProgressSink& progress;
  ImportCounts counts;
  std::uint64_t bytesWritten = 0;
  std::uint64_t nextReport = 0;
  std::string line;  // reused
};

}  // namespace quillory
