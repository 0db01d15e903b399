#include "reader/VerifyDictionary.h"

#include <algorithm>
#include <string>

#include "format/BigEndian.h"
#include "format/HeadwordOrder.h"

namespace quillory::reader {
namespace {

// Slots read at a time when the offset table is read with pread.
constexpr std::uint32_t SLOTS_PER_READ = 4096;

// Every slot after the first (which opening checked) lies after the one before and inside
// the file, in order. Returns how many slots were checked.
Result<std::uint32_t> CheckOffsetTable(const Dictionary& dictionary) {
  const FileSource& source = dictionary.Source();
  std::uint8_t scratch[4 * SLOTS_PER_READ];
  std::uint32_t previous = 0;
  for (std::uint32_t first = 0; first < dictionary.EntryCount(); first += SLOTS_PER_READ) {
    const std::uint32_t count = std::min(SLOTS_PER_READ, dictionary.EntryCount() - first);
    const std::uint64_t start = dictionary.OffsetTableStart() + std::uint64_t{4} * first;
    auto slots = source.Read(start, std::size_t{4} * count, scratch);
    if (!slots.Ok()) {
      return slots.Error();
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t index = first + k;
      const std::uint32_t offset = ReadBE32(&slots.Value()[4 * k]);
      const std::uint64_t position = start + std::uint64_t{4} * k;
      if (index > 0 && offset <= previous) {
        return ReadError{"offset of entry " + std::to_string(index) + " is " +
                             std::to_string(offset) + ", not after that of entry " +
                             std::to_string(index - 1),
                         position};
      }
      if (offset >= source.Size()) {
        return Truncated("truncated: entry " + std::to_string(index) + " starts at " +
                             std::to_string(offset) + ", at or past the end of the file",
                         position);
      }
      previous = offset;
    }
  }
  return dictionary.EntryCount();
}

// Keeps the headword and looks for line feeds in the definition as the pieces pass.
class EntryChecker : public EntrySink {
 public:
  bool Write(EntryPart part, std::string_view piece) override {
    if (part == EntryPart::Headword) {
      headword.append(piece);
    } else if (piece.find('\n') != std::string_view::npos) {
      definitionHasLineFeed = true;
    }
    return true;
  }
  void Reset() {
    headword.clear();
    definitionHasLineFeed = false;
  }

  std::string headword;
  bool definitionHasLineFeed = false;
};

}  // namespace

Result<VerifySummary> VerifyDictionary(const Dictionary& dictionary) {
  VerifySummary summary{dictionary.EntryCount(), 0,
                        dictionary.FileSize() - dictionary.EntryDataStart()};
  if (auto slots = CheckOffsetTable(dictionary); !slots.Ok()) {
    return slots.Error();
  }
  EntryChecker current;
  std::string previous;
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    current.Reset();
    auto span = dictionary.Locate(i);
    if (!span.Ok()) {
      return span.Error();
    }
    auto streamed = dictionary.StreamEntry(i, current);
    if (!streamed.Ok()) {
      return streamed.Error();
    }
    const std::uint64_t position = span.Value().start;
    const std::string name = "entry " + std::to_string(i) + ": ";
    // A line feed could never come from a source line, and would break the dump.
    if (current.headword.find('\n') != std::string::npos) {
      return ReadError{name + "headword holds a line feed", position, ErrorKind::DamagedEntry};
    }
    if (current.definitionHasLineFeed) {
      return ReadError{name + "definition holds a line feed", position, ErrorKind::DamagedEntry};
    }
    if (i > 0 && CompareHeadwords(previous, current.headword, dictionary.IgnoreCase()) >= 0) {
      return ReadError{name + "headword does not order after that of entry " +
                           std::to_string(i - 1) + " (out of order or not unique)",
                       position, ErrorKind::DamagedEntry};
    }
    summary.decodedBytes += streamed.Value().headwordBytes + streamed.Value().definitionBytes + 2;
    std::swap(previous, current.headword);
  }
  return summary;
}

Result<VerifySummary> VerifyDictionary(std::span<const std::uint8_t> file) {
  auto parsed = ParseDictionary(file);
  if (!parsed.Ok()) {
    return parsed.Error();
  }
  return VerifyDictionary(parsed.Value());
}

}  // namespace quillory::reader
