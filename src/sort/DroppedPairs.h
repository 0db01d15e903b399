// The headword/definition pairs a compile left out, by reason, with where the first few stood,
// for the run's summary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillory {

// When a pair has several faults, the first that applies in this order is its reason.
enum class DropReason {
  EmptyHeadword,
  EmptyDefinition,
  SeparatorByte  // a byte 0x00 or 0xFF in either line
};

// The reason as the tools' summaries name it: "an empty headword" and so on.
inline const char* DescribeDropReason(DropReason reason) {
  switch (reason) {
    case DropReason::EmptyHeadword:
      return "an empty headword";
    case DropReason::EmptyDefinition:
      return "an empty definition";
    case DropReason::SeparatorByte:
      return "a byte 0x00 or 0xFF";
  }
  return "";
}

struct DroppedPair {
  DropReason reason;
  std::uint64_t line;  // of the headword, counted from 1 in the source

  bool operator==(const DroppedPair&) const = default;
};

class DroppedPairs {
 public:
  // How many pairs are kept with their line.
  static constexpr std::size_t LINES_KEPT = 5;

  void Add(DropReason reason, std::uint64_t line) {
    if (counts[static_cast<std::size_t>(reason)]++ == 0) {
      firstLines[static_cast<std::size_t>(reason)] = line;
    }
    if (first.size() < LINES_KEPT) {
      first.push_back({reason, line});
    }
  }

  // A kept pair whose headword is longer than its definition: with empty definitions, the
  // usual trace of a line lost or added above it, which shifts the pairing of all that follow.
  void AddLongHeadword(std::uint64_t line) {
    if (longHeadwords++ == 0) {
      firstLongHeadword = line;
    }
  }

  std::uint64_t Count(DropReason reason) const { return counts[static_cast<std::size_t>(reason)]; }
  // The line of the first pair dropped for `reason`; 0 when there is none.
  std::uint64_t FirstLine(DropReason reason) const {
    return firstLines[static_cast<std::size_t>(reason)];
  }
  std::uint64_t LongHeadwords() const { return longHeadwords; }
  std::uint64_t FirstLongHeadword() const { return firstLongHeadword; }
  std::uint64_t Total() const { return counts[0] + counts[1] + counts[2]; }
  // The first LINES_KEPT pairs dropped, in source order.
  std::span<const DroppedPair> First() const { return first; }

 private:
  std::array<std::uint64_t, 3> counts{};
  std::array<std::uint64_t, 3> firstLines{};
  std::uint64_t longHeadwords = 0;
  std::uint64_t firstLongHeadword = 0;
  std::vector<DroppedPair> first;
};

// The counts by reason, for the tools' summaries: "2 with an empty headword, 1 with a byte 0x00
// or 0xFF", the reasons in their order, those without pairs left out.
inline std::string DescribeDropCounts(const DroppedPairs& dropped) {
  std::string text;
  for (const DropReason reason :
       {DropReason::EmptyHeadword, DropReason::EmptyDefinition, DropReason::SeparatorByte}) {
    if (dropped.Count(reason) != 0) {
      text += (text.empty() ? "" : ", ") + std::to_string(dropped.Count(reason)) + " with " +
              DescribeDropReason(reason);
    }
  }
  return text;
}

}  // namespace quillory
