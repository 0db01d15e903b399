/*
 * Keeps one status line current on a terminal and formats byte counts for it. Report drops calls
 * that come too soon, has Describe build the text, and overwrites the old line. The width last
 * drawn, shared by Report and Clear, tells how much must be blanked. Other output to the same
 * terminal should come after Clear, or it continues on the status line.
 */
#include "compilerun/TerminalProgress.h"

#include <cstdio>

namespace quillory {

std::string DescribeSize(std::uint64_t bytes) {
  constexpr double MEGABYTE = 1e6;
  constexpr double GIGABYTE = 1e9;
  char text[32];
  // The unit is chosen before rounding: 999999 stays in bytes, and 1000000 gives "1.0 MB".
  if (bytes < 1'000'000) {
    std::snprintf(text, sizeof text, "%llu byte%s", static_cast<unsigned long long>(bytes),
                  bytes == 1 ? "" : "s");
  } else if (bytes < 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / MEGABYTE);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / GIGABYTE);
  }
  return text;
}

// `nextDraw` calls the member clock because the parameter has been moved from; `clock` must
// therefore stay declared before `nextDraw`.
TerminalProgress::TerminalProgress(std::ostream& terminal, std::uint64_t sourceBytes, Clock clock)
    : terminal(terminal),
      sourceBytes(sourceBytes),
      clock(std::move(clock)),
      nextDraw(this->clock() + REDRAW_INTERVAL) {}

TerminalProgress::~TerminalProgress() {
  Clear();
}

std::string TerminalProgress::Describe(ProgressStep step, std::uint64_t done,
                                       std::uint64_t entries) const {
  const std::string count = std::to_string(entries);
  switch (step) {
    case ProgressStep::ReadingEntries:
      return "Sorting: " + DescribeSize(done) +
             (sourceBytes != 0 ? " of " + DescribeSize(sourceBytes) : std::string()) + " read, " +
             count + " entries";
    case ProgressStep::OrderingEntries:
      return "Sorting: putting " + count + " entries in order";
    case ProgressStep::WritingSorted:
      return "Sorting: " + std::to_string(done) + " of " + count + " entries written in order";
    case ProgressStep::CountingBytes:
      return "Compressing: " + DescribeSize(done) + " of entries counted";
    case ProgressStep::CodingEntries:
      return "Compressing: " + std::to_string(done) + " of " + count + " entries coded";
    case ProgressStep::WritingDictionary:
      return "Writing: " + count + " entries";
  }
  return {};
}

void TerminalProgress::Report(ProgressStep step, std::uint64_t done, std::uint64_t entries) {
  const auto now = clock();
  if (now < nextDraw) {
    return;
  }
  // Counted from this draw, so a long gap between reports is not followed by a burst of redraws.
  nextDraw = now + REDRAW_INTERVAL;
  const std::string line = Describe(step, done, entries);
  terminal << '\r' << line;
  // A shorter line would leave the old tail visible. Going from 40 characters to 35 writes 5
  // spaces, then the line again so that the cursor rests at its end.
  if (line.size() < shownWidth) {
    terminal << std::string(shownWidth - line.size(), ' ') << '\r' << line;
  }
  terminal << std::flush;
  shownWidth = line.size();
}

void TerminalProgress::Clear() {
  // Makes a repeated call write nothing, such as the destructor's after an explicit Clear.
  if (shownWidth == 0) {
    return;
  }
  terminal << '\r' << std::string(shownWidth, ' ') << '\r' << std::flush;
  shownWidth = 0;
}

}  // namespace quillory
