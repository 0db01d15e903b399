// Draws a compile's progress on a terminal as one line, rewritten in place with a carriage
// return at most ten times a second, so that a long run shows it is alive at no measurable
// cost. Only for a stream that is a terminal: elsewhere the redrawn line would be garbage.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "io/ProgressSink.h"

namespace quillory {

class TerminalProgress final : public ProgressSink {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds REDRAW_INTERVAL{100};

  // `sourceBytes`: the source file's size, or 0 when it cannot be known (a pipe). Nothing is
  // drawn before REDRAW_INTERVAL has passed, so a short run draws nothing.
  explicit TerminalProgress(std::ostream& terminal, std::uint64_t sourceBytes = 0,
                            Clock clock = std::chrono::steady_clock::now);
  ~TerminalProgress() override;  // clears the line
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  void Report(ProgressStep step, std::uint64_t done, std::uint64_t entries) override;
  // Blanks the line and returns to its start, so that what is written next stands alone.
  void Clear();

  // The line for a report, as drawn.
  std::string Describe(ProgressStep step, std::uint64_t done, std::uint64_t entries) const;

 private:
  std::ostream& terminal;
  std::uint64_t sourceBytes;
  Clock clock;
  std::chrono::steady_clock::time_point nextDraw;
  std::size_t shownWidth = 0;  // of the line on the terminal now; 0 when none is
};

// "812 bytes", "3.4 MB" or "1.52 GB": decimal units, as file sizes are usually shown.
std::string DescribeSize(std::uint64_t bytes);

}  // namespace quillory
