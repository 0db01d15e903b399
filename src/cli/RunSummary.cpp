/*
 * Words the messages that close a compile: the totals, the dropped pairs, and the warnings for an
 * empty dictionary or an early end of input. The printing functions build on small helpers that
 * choose singular or plural and phrase the reasons. The list of dropped pairs is written as a
 * fragment without a newline, so its callers finish the line themselves.
 */
#include "cli/RunSummary.h"

#include "cli/TerminalProgress.h"

namespace quillory {
namespace {

// The phrases must read well both after "with" and after a line number.
const char* Describe(DropReason reason) {
  switch (reason) {
    case DropReason::EMPTY_HEADWORD:
      return "an empty headword";
    case DropReason::EMPTY_DEFINITION:
      return "an empty definition";
    case DropReason::SEPARATOR_BYTE:
      return "a byte 0x00 or 0xFF";
  }
  return "";
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "N pairs dropped: a with ..., b with ...".
void PrintDropped(const DroppedPairs& dropped, std::ostream& errors) {
  errors << Counted(dropped.Total(), "pair", "pairs") << " dropped";
  // A colon precedes the first reason with a count and a comma each later one, as in "3 pairs
  // dropped: 2 with an empty headword, 1 with an empty definition". With no drops the text stops
  // at "0 pairs dropped".
  const char* separator = ": ";
  for (const DropReason reason :
       {DropReason::EMPTY_HEADWORD, DropReason::EMPTY_DEFINITION, DropReason::SEPARATOR_BYTE}) {
    if (dropped.Count(reason) != 0) {
      errors << separator << dropped.Count(reason) << " with " << Describe(reason);
      separator = ", ";
    }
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
    errors << "qlgen:   line " << pair.line << ": " << Describe(pair.reason) << '\n';
  }
  // First() may list fewer pairs than the total: with 10 listed out of 25, the note says that the
  // first 10 are shown.
  if (dropped.Total() > dropped.First().size()) {
    errors << "qlgen:   (the first " << dropped.First().size() << " shown)\n";
  }
  errors << std::flush;
}

void PrintEarlyEndWarning(std::uint64_t line, std::uint64_t unreadBytes, bool exact,
                          std::ostream& errors) {
  // An inexact count is a lower bound, as in "at least 1 byte after it was not read".
  errors << "qlgen: warning: a byte 0x1A on line " << line << " ended the input; "
         << (exact ? "the " : "at least ") << Counted(unreadBytes, "byte", "bytes") << " after it "
         << (unreadBytes == 1 ? "was" : "were") << " not read" << std::endl;
}

}  // namespace quillory
