/*
 * Turns a stream of pairs into source lines in a scratch file. The constructor writes the two
 * header lines, so they come before any entry; each later pair is either written as two lines or
 * added to one count that says why it was left out. The running byte total decides when progress
 * is reported.
 */
#include "import/SourceWriter.h"

#include "import/ImportText.h"

namespace quillory {
namespace {

constexpr char END_OF_TEXT_MARK = 0x1A;  // ends a source where it stands
constexpr std::uint64_t REPORT_EVERY = 1 << 20;

}  // namespace

SourceWriter::SourceWriter(StdioFile& scratch, std::string_view title, std::string_view description,
                           ProgressSink& progress)
    : scratch(scratch), progress(progress) {
  for (const std::string_view text : {title, description}) {
    std::string escaped;
    AppendEscaped(text, escaped);
    std::erase(escaped, END_OF_TEXT_MARK);
    WriteLine(escaped);
  }
}

void SourceWriter::Add(std::string_view headword, std::string_view escapedDefinition, bool synonym,
                       std::uint64_t number) {
  // Tested first, so a pair with this byte and an empty text counts as unstorable, not as dropped.
  if (headword.find(END_OF_TEXT_MARK) != std::string_view::npos ||
      escapedDefinition.find(END_OF_TEXT_MARK) != std::string_view::npos) {
    if (counts.unstorable++ == 0) {
      counts.firstUnstorable = number;
    }
    return;
  }
  if (headword.empty()) {
    counts.dropped.Add(DropReason::EmptyHeadword, number);
    return;
  }
  if (escapedDefinition.empty()) {
    counts.dropped.Add(DropReason::EmptyDefinition, number);
    return;
  }
  for (const std::string_view text : {headword, escapedDefinition}) {
    if (text.find('\0') != std::string_view::npos || text.find('\xFF') != std::string_view::npos) {
      counts.dropped.Add(DropReason::SeparatorByte, number);
      return;
    }
  }
  line.assign(headword);
  // A raw line break would split the headword and shift every line after it out of its pair.
  for (char& byte : line) {
    if (byte == '\n' || byte == '\r') {
      byte = ' ';
    }
  }
  WriteLine(line);
  WriteLine(escapedDefinition);
  ++counts.entries;
  counts.synonyms += synonym ? 1 : 0;
  // nextReport starts at 0, so the first pair written reports at once, later ones after at least
  // REPORT_EVERY more bytes.
  if (bytesWritten >= nextReport) {
    progress.Report(ProgressStep::ReadingEntries, bytesWritten, counts.entries);
    nextReport = bytesWritten + REPORT_EVERY;
  }
}

void SourceWriter::WriteLine(std::string_view text) {
  scratch.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  const std::uint8_t end = '\n';
  scratch.Write({&end, 1});
  bytesWritten += text.size() + 1;
}

}  // namespace quillory
