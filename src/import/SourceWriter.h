// Writes imported entries as a dictionary source, the text the compile job reads: the title
// line, the description line, then a headword line and a definition line per entry. An import
// streams its entries through here into a scratch file, so that memory holds one entry at a
// time and the dictionary comes out of the same job, byte for byte, as from that source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/FormatLimits.h"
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

// Entries are given whole (Add) or in pieces (Begin, Append, End): a piece is held until the
// entry's held bytes pass HELD_ENTRY_BYTES, then written, and a pair found to be left out after
// that is taken back off the scratch file, so memory holds no more than that of any entry.
class SourceWriter {
 public:
  static constexpr std::size_t HELD_ENTRY_BYTES = std::size_t{1} << 20;

  // Writes the header lines to `scratch`, which must outlive the writer and be empty at its
  // start. `title` and `description` are raw text: their line breaks become `\n`, a 0x1A byte
  // is left out, and a text longer than the header holds is cut to it (EscapedCut: never inside
  // a character or an escape). The entries' records (headword, definition and a byte each) must
  // stay below `streamLimit`, the format's limit unless a test lowers it.
  SourceWriter(StdioFile& scratch, std::string_view title, std::string_view description,
               ProgressSink& progress = NoProgress(),
               std::uint64_t streamLimit = SORTED_STREAM_LIMIT);

  // Writes one pair. `headword` is stored as it is, except that a line break in it becomes a
  // blank (a source line cannot hold one); `escapedDefinition` is already in the escaped form
  // (see ImportText.h). A pair holding a byte 0x1A is left out and counted. `number` is the
  // entry's place in the input, for messages. A pair the compile would drop (an empty text, a
  // byte 0x00 or 0xFF) is counted in `dropped` instead of written. Throws RunFailure, naming
  // the entry, as soon as the entries reach the stream limit. Cost: a buffered write.
  void Add(std::string_view headword, std::string_view escapedDefinition, bool synonym,
           std::uint64_t number);

  // The same pair in pieces: Begin, then Append and CutDefinition in any order, then End.
  // Precondition: no entry begun and not ended.
  void Begin(std::string_view headword, bool synonym, std::uint64_t number);
  void Append(std::string_view escapedPiece);
  // Bytes of the definition so far.
  std::uint64_t DefinitionLength() const { return definitionLength; }
  // Keeps the first `length` bytes of the definition. Precondition: length ≤ DefinitionLength().
  void CutDefinition(std::uint64_t length);
  void End();

  // After the last entry: the scratch file then holds the source and nothing after it.
  void Finish();

  ImportCounts& Counts() { return counts; }
  const ImportCounts& Counts() const { return counts; }

 private:
  void Write(std::string_view bytes);
  void CheckLimit() const;

  StdioFile& scratch;
  ProgressSink& progress;
  std::uint64_t streamLimit;
  ImportCounts counts;
  std::uint64_t bytesWritten = 0;  // the source so far, the open entry's written part excluded
  std::uint64_t recordBytes = 0;   // of the entries written, as the compile counts them
  std::uint64_t nextReport = 0;
  bool overwritten = false;  // a pair was taken back: the file may run past the source
  // The open entry.
  std::string held;                // its bytes not yet written, from the headword line on
  std::uint64_t entryWritten = 0;  // its bytes already written
  std::uint64_t headwordLine = 0;  // the headword's bytes and the line end
  std::uint64_t definitionLength = 0;
  std::uint64_t number = 0;
  bool synonym = false;
  bool unstorable = false;  // a byte 0x1A
  bool separator = false;   // a byte 0x00 or 0xFF
  bool emptyHeadword = false;
};

// Raw text appended to the definition of the entry a SourceWriter has open, escaped as
// AppendEscaped escapes it whole (a CR ending one piece and an LF starting the next are one
// line break), with the blanks at its end cut on request. Lives no longer than the entry.
class DefinitionText {
 public:
  explicit DefinitionText(SourceWriter& writer) : writer(writer) {}

  void AddRaw(std::string_view raw);
  // Text already escaped, such as the `\n` between two fields; ends a run of blanks.
  void AddEscaped(std::string_view escaped);
  // Cuts the blanks (space, TAB, CR, LF) that AddRaw gave since the last other byte.
  void CutBlanksAtEnd();

 private:
  SourceWriter& writer;
  bool afterCr = false;
  bool inBlanks = false;
  std::uint64_t blanksFrom = 0;  // the definition's length where the blanks at its end start
  std::string escaped;           // reused
};

}  // namespace quillory
