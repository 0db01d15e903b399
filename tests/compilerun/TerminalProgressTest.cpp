/*
 * Checks the one-line progress display against the exact characters it sends, with a clock moved
 * by hand so that no test has to wait. Report draws the line, and Clear or the destructor wipes
 * it: a carriage return goes back to the start and blanks cover the text. The last two tests check
 * the wording alone, through Describe and DescribeSize.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "compilerun/TerminalProgress.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock the test moves by hand.
struct HandClock {
  Clock::time_point now{};
  TerminalProgress::Clock Reader() {
    // The function holds a pointer to this clock, so the clock must stay in place for as long as
    // the progress object uses it.
    return [this] { return now; };
  }
};

TEST(TerminalProgress, DrawsAtMostTenTimesASecondAndClearsWhatItDrew) {
  HandClock clock;
  std::ostringstream terminal;
  TerminalProgress progress(terminal, 2'000'000, clock.Reader());

  progress.Report(ProgressStep::ReadingEntries, 1'000'000, 10);
  clock.now += 99ms;
  progress.Report(ProgressStep::ReadingEntries, 1'000'000, 10);
  EXPECT_EQ(terminal.str(), "") << "nothing before a tenth of a second";

  // Now exactly 100 ms have passed since the start, and that is enough to draw.
  clock.now += 1ms;
  progress.Report(ProgressStep::ReadingEntries, 1'500'000, 12345);
  const std::string first = "Sorting: 1.5 MB of 2.0 MB read, 12345 entries";
  EXPECT_EQ(terminal.str(), "\r" + first);

  // Nine steps make 90 ms since the last drawing, and the step after the loop makes it 100. The
  // change from reading to coding does not bring the redraw forward.
  for (int i = 0; i < 9; ++i) {  // a tenth of a second in small steps: no redraw
    clock.now += 10ms;
    progress.Report(ProgressStep::CodingEntries, 5, 10);
  }
  EXPECT_EQ(terminal.str(), "\r" + first);

  clock.now += 10ms;
  progress.Report(ProgressStep::CodingEntries, 7, 10);
  const std::string second = "Compressing: 7 of 10 entries coded";
  // The shorter line blanks what is left of the longer one and is drawn again over the blanks.
  const std::string blanks(first.size() - second.size(), ' ');
  // The first line has 45 characters and the second 34, so 11 blanks follow.
  EXPECT_EQ(terminal.str(), "\r" + first + "\r" + second + blanks + "\r" + second);

  terminal.str("");
  // Only the 34 characters of the second line are left to wipe, as the redraw has already blanked
  // the rest.
  progress.Clear();
  // (appended rather than joined with +: g++ 12 warns falsely on "text" + std::string)
  std::string cleared(1, '\r');
  cleared.append(second.size(), ' ').push_back('\r');
  EXPECT_EQ(terminal.str(), cleared);
  terminal.str("");
  progress.Clear();
  EXPECT_EQ(terminal.str(), "") << "nothing shown, nothing to clear";
}

TEST(TerminalProgress, TheDestructorClearsTheLine) {
  HandClock clock;
  std::ostringstream terminal;
  {
    TerminalProgress progress(terminal, 0, clock.Reader());
    clock.now += 1s;
    progress.Report(ProgressStep::WritingDictionary, 0, 3);
  }
  // The line is 18 characters long, so 18 blanks cover it.
  EXPECT_EQ(terminal.str(), "\rWriting: 3 entries\r" + std::string(18, ' ') + "\r");
}

TEST(TerminalProgress, DescribesEachStep) {
  std::ostringstream terminal;
  const TerminalProgress sized(terminal, 524'000'000);
  const TerminalProgress unsized(terminal);
  struct StepCase {
    const TerminalProgress& progress;
    ProgressStep step;
    std::uint64_t done;
    std::uint64_t entries;
    std::string line;
  };
  // The third value counts bytes for ReadingEntries and CountingBytes, and entries for
  // WritingSorted and CodingEntries. The other two steps show the number of entries alone. Without
  // a total, reading gives only what is done.
  const StepCase cases[] = {
      {sized, ProgressStep::ReadingEntries, 312'400'000, 2'345'678,
       "Sorting: 312.4 MB of 524.0 MB read, 2345678 entries"},
      {unsized, ProgressStep::ReadingEntries, 999'999, 2, "Sorting: 999999 bytes read, 2 entries"},
      {sized, ProgressStep::OrderingEntries, 0, 3'955'177,
       "Sorting: putting 3955177 entries in order"},
      {sized, ProgressStep::WritingSorted, 65536, 3'955'177,
       "Sorting: 65536 of 3955177 entries written in order"},
      {sized, ProgressStep::CountingBytes, 1'520'000'000, 9,
       "Compressing: 1.52 GB of entries counted"},
      {sized, ProgressStep::CodingEntries, 1'234'567, 3'955'177,
       "Compressing: 1234567 of 3955177 entries coded"},
      {sized, ProgressStep::WritingDictionary, 0, 3'955'177, "Writing: 3955177 entries"},
  };
  for (const StepCase& c : cases) {
    EXPECT_EQ(c.progress.Describe(c.step, c.done, c.entries), c.line);
  }
}

TEST(TerminalProgress, DescribesSizesInDecimalUnits) {
  // The values sit at the edges: 999,999 is the last size given in bytes, and 999,949,999 the last
  // that rounds to 999.9 MB and not to 1000.0. Megabytes have one decimal, gigabytes two.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999'999, "999999 bytes"},
      {1'000'000, "1.0 MB"},
      {1'049'999, "1.0 MB"},
      {999'949'999, "999.9 MB"},
      {1'000'000'000, "1.00 GB"},
      {4'294'967'295, "4.29 GB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(DescribeSize(bytes), text) << bytes;
  }
}

}  // namespace
}  // namespace quillory
