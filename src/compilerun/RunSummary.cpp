/*
 * Turns the counts and paths gathered in a RunSummary into English lines on the error stream. The
 * full summary and the empty-dictionary warning share PrintDropped for the dropped-pair phrase,
 * and Counted fits the noun to its number throughout. The printers only read what they are given,
 * so the summary must be filled in before the call. Each of the three public printers flushes the
 * stream before it returns.
 */
#include "compilerun/RunSummary.h"

#include "compilerun/TerminalProgress.h"

namespace quillory {

// Only 1 takes the singular, so zero gives "0 pairs". The noun may carry its verb, as in "pair
// has" and "pairs have".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// "N pairs dropped: a with ..., b with ...".
void PrintDropped(const DroppedPairs& dropped, std::ostream& errors) {
  errors << Counted(dropped.Total(), "pair", "pairs") << " dropped";
  // With nothing dropped the phrase stops at "0 pairs dropped", without a colon that no reason
  // would follow.
  if (dropped.Total() != 0) {
    errors << ": " << DescribeDropCounts(dropped);
  }
}

}  // namespace

void PrintEmptyDictionaryWarning(const RunSummary& summary, std::ostream& errors) {
  errors << "qlgen: warning: no entries: " << summary.dictionaryPath
         << " is an empty dictionary (0 bytes); ";
  if (summary.dropped.Total() == 0) {
    errors << "the source holds no headword and definition lines";
  } else {
    PrintDropped(summary.dropped, errors);
  }
  errors << std::endl;
}

void PrintRunSummary(const RunSummary& summary, std::ostream& errors) {
  errors << "qlgen: " << Counted(summary.entries, "entry", "entries") << " written to "
         << summary.dictionaryPath << " (" << DescribeSize(summary.dictionaryBytes) << ") from "
         << summary.sourcePath << " (" << DescribeSize(summary.sourceBytes) << ")\n";
  errors << "qlgen: " << Counted(summary.headwordsMadeUnique, "headword", "headwords")
         << " made unique by appended spaces\n";
  const DroppedPairs& dropped = summary.dropped;
  errors << "qlgen: ";
  PrintDropped(dropped, errors);
  errors << '\n';
  for (const DroppedPair& pair : dropped.First()) {
    errors << "qlgen:   line " << pair.line << ": " << DescribeDropReason(pair.reason) << '\n';
  }
  // Says that the list above is partial; when every dropped pair was listed, the line is left out.
  if (dropped.Total() > dropped.First().size()) {
    errors << "qlgen:   (the first " << dropped.First().size() << " shown)\n";
  }
  // An empty definition or a headword longer than its definition is how a lost or added line
  // shows: every pair after it is shifted by one line.
  const std::uint64_t emptyDefinitions = dropped.Count(DropReason::EmptyDefinition);
  const std::uint64_t suspects = emptyDefinitions + dropped.LongHeadwords();
  if (suspects != 0) {
    std::uint64_t first = dropped.FirstLongHeadword();
    if (emptyDefinitions != 0 &&
        (first == 0 || dropped.FirstLine(DropReason::EmptyDefinition) < first)) {
      first = dropped.FirstLine(DropReason::EmptyDefinition);
    }
    errors << "qlgen: " << Counted(suspects, "pair has", "pairs have")
           << " an empty definition or a headword longer than its definition, the first on line "
           << first << "; a line lost or added there shifts every pair after it\n";
  }
  errors << std::flush;
}

void PrintEarlyEndWarning(std::uint64_t line, std::uint64_t unreadBytes, bool exact,
                          std::ostream& errors) {
  // When `exact` is false the count is a lower bound, and the text says "at least".
  errors << "qlgen: warning: a byte 0x1A on line " << line << " ended the input; "
         << (exact ? "the " : "at least ") << Counted(unreadBytes, "byte", "bytes") << " after it "
         << (unreadBytes == 1 ? "was" : "were") << " not read" << std::endl;
}

}  // namespace quillory
