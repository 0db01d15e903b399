/*
 * Streams dictionary entries into a scratch file as source text, holding back a bounded part of
 * the open entry. Begin resets the entry's state, Append gathers or writes its bytes, and End
 * either commits the pair or takes it back. bytesWritten marks the end of the last committed pair,
 * so rewinding there undoes an entry already partly written. DefinitionText sits on top, escaping
 * raw pieces and remembering where trailing blanks began.
 */
#include "import/SourceWriter.h"

#include <utility>

#include "format/DictionaryFormat.h"
#include "import/ImportText.h"
#include "io/RunFailure.h"
#include "sort/StreamLimit.h"

namespace quillory {
namespace {

constexpr char END_OF_TEXT_MARK = 0x1A;  // ends a source where it stands
constexpr std::uint64_t REPORT_EVERY = 1 << 20;

bool HoldsSeparator(std::string_view text) {
  return text.find('\0') != std::string_view::npos || text.find('\xFF') != std::string_view::npos;
}

}  // namespace

SourceWriter::SourceWriter(StdioFile& scratch, std::string_view title, std::string_view description,
                           ProgressSink& progress, std::uint64_t streamLimit)
    : scratch(scratch), progress(progress), streamLimit(streamLimit) {
  for (const auto& [text, limit] :
       {std::pair(title, MAX_TITLE_BYTES), std::pair(description, MAX_DESCRIPTION_BYTES)}) {
    std::string escaped;
    AppendEscaped(text, escaped);
    // Done before the cut, so that removed bytes do not use up the field's limit.
    std::erase(escaped, END_OF_TEXT_MARK);
    escaped.resize(EscapedCut(escaped, limit));
    escaped += '\n';
    Write(escaped);
    // bytesWritten also serves as an absolute file position in later seeks, so the header lines
    // must count.
    bytesWritten += escaped.size();
  }
}

void SourceWriter::Add(std::string_view headword, std::string_view escapedDefinition, bool synonym,
                       std::uint64_t number) {
  Begin(headword, synonym, number);
  Append(escapedDefinition);
  End();
}

void SourceWriter::Begin(std::string_view headword, bool isSynonym, std::uint64_t entryNumber) {
  number = entryNumber;
  synonym = isSynonym;
  unstorable = headword.find(END_OF_TEXT_MARK) != std::string_view::npos;
  emptyHeadword = headword.empty();
  separator = HoldsSeparator(headword);
  definitionLength = 0;
  entryWritten = 0;
  held.assign(headword);
  // A line break left here would end the headword line early, and the rest would be read as the
  // definition.
  for (char& byte : held) {
    if (byte == '\n' || byte == '\r') {
      byte = ' ';
    }
  }
  held += '\n';
  headwordLine = held.size();
}

void SourceWriter::Append(std::string_view piece) {
  unstorable = unstorable || piece.find(END_OF_TEXT_MARK) != std::string_view::npos;
  separator = separator || HoldsSeparator(piece);
  definitionLength += piece.size();
  if (unstorable || separator || emptyHeadword) {
    return;  // left out: only what decides the reason is still looked at
  }
  // Checked before the piece is held or written, so an entry that is too long fails while it is
  // still arriving.
  CheckLimit();
  held.append(piece);
  if (held.size() >= HELD_ENTRY_BYTES) {
    Write(held);
    entryWritten += held.size();
    held.clear();
  }
}

void SourceWriter::CutDefinition(std::uint64_t length) {
  definitionLength = length;
  // For such an entry `held` stopped growing while definitionLength went on, so a resize here
  // could add bytes instead of cutting.
  if (unstorable || separator || emptyHeadword) {
    return;
  }
  // Both sides count from the start of the headword line. With headword "cat" (line of 4 bytes)
  // and length 10, kept is 14; if nothing is written yet, `held` shrinks to 14 bytes. If the cut
  // falls within the part already written, the file position moves back instead and nothing stays
  // held.
  const std::uint64_t kept = headwordLine + length;
  if (kept >= entryWritten) {
    held.resize(static_cast<std::size_t>(kept - entryWritten));
    return;
  }
  scratch.Seek(bytesWritten + kept);
  overwritten = true;
  entryWritten = kept;
  held.clear();
}

void SourceWriter::End() {
  // An entry still wholly in memory needs no seek, as the file position is already at
  // bytesWritten.
  const auto leaveOut = [&] {
    if (entryWritten != 0) {
      scratch.Seek(bytesWritten);
      overwritten = true;
    }
    held.clear();
  };
  // This comes before the other reasons, so a pair with a byte 0x1A is counted here and not in
  // `dropped`, even if its headword is empty too.
  if (unstorable) {
    if (counts.unstorable++ == 0) {
      counts.firstUnstorable = number;
    }
    return leaveOut();
  }
  const std::optional<DropReason> reason = emptyHeadword ? std::optional(DropReason::EmptyHeadword)
                                           : definitionLength == 0
                                               ? std::optional(DropReason::EmptyDefinition)
                                           : separator ? std::optional(DropReason::SeparatorByte)
                                                       : std::nullopt;
  if (reason) {
    counts.dropped.Add(*reason, number);
    return leaveOut();
  }
  CheckLimit();
  held += '\n';
  Write(held);
  // The entry becomes part of the source only here. For "cat" and "pet" both totals grow by 8: 4
  // for the headword line, 3 for the definition, 1 for its end. They differ only by the header
  // lines, which recordBytes leaves out.
  bytesWritten += entryWritten + held.size();
  recordBytes += headwordLine + definitionLength + 1;
  held.clear();
  ++counts.entries;
  counts.synonyms += synonym ? 1 : 0;
  if (bytesWritten >= nextReport) {
    progress.Report(ProgressStep::ReadingEntries, bytesWritten, counts.entries);
    nextReport = bytesWritten + REPORT_EVERY;
  }
}

void SourceWriter::Finish() {
  if (overwritten) {
    // A seek back leaves old bytes in place, and shorter entries written since may not cover them
    // all.
    scratch.Truncate(bytesWritten);
  }
}

void SourceWriter::CheckLimit() const {
  // The record: the headword, its end byte, the definition, its end byte.
  if (recordBytes + headwordLine + definitionLength + 1 >= streamLimit) {
    throw RunFailure(PlainStreamLimitMessage(streamLimit) + " at entry " + std::to_string(number) +
                     " of the input");
  }
}

void SourceWriter::Write(std::string_view bytes) {
  scratch.Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void DefinitionText::AddRaw(std::string_view raw) {
  if (afterCr && !raw.empty() && raw.front() == '\n') {
    raw.remove_prefix(1);  // the LF of a CR LF whose CR ended the last piece
  }
  if (raw.empty()) {
    return;
  }
  afterCr = raw.back() == '\r';
  // The blanks are split off before escaping, because afterwards a line break is a backslash and
  // an 'n', no longer recognisable as blank.
  const std::size_t last = raw.find_last_not_of(" \t\r\n");
  escaped.clear();
  if (last != std::string_view::npos) {
    AppendEscaped(raw.substr(0, last + 1), escaped);
    writer.Append(escaped);
    escaped.clear();
    raw.remove_prefix(last + 1);
    inBlanks = false;
  }
  // A run of blanks spread over several pieces keeps its first start. After "ab \r" the definition
  // is 5 bytes long (the CR became two) and blanksFrom is 2, so a cut leaves "ab".
  if (!raw.empty() && !inBlanks) {
    inBlanks = true;
    blanksFrom = writer.DefinitionLength();
  }
  AppendEscaped(raw, escaped);
  writer.Append(escaped);
}

void DefinitionText::AddEscaped(std::string_view text) {
  afterCr = false;
  inBlanks = false;
  writer.Append(text);
}

void DefinitionText::CutBlanksAtEnd() {
  if (inBlanks) {
    writer.CutDefinition(blanksFrom);
    inBlanks = false;
    afterCr = false;
  }
}

}  // namespace quillory
