#include "reader/VerifyDictionary.h"

#include <string>

#include "reader/Dictionary.h"
#include "format/HeadwordOrder.h"

namespace quillory::reader {

Outcome<VerifySummary> VerifyDictionary(std::span<const std::uint8_t> file) {
  auto parsed = ParseDictionary(file);
  if (!parsed.Ok()) {
    return parsed.Error();
  }
  return VerifyEntries(parsed.Value());
}

Outcome<VerifySummary> VerifyEntries(const Dictionary& dictionary) {
  VerifySummary summary{dictionary.EntryCount(), 0,
                        dictionary.FileSize() - dictionary.EntryDataStart()};
  std::string previous;
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    auto entry = dictionary.ReadEntry(i);
    if (!entry.Ok()) {
      return entry.Error();
    }
    const Entry& current = entry.Value();
    const std::string name = "entry " + std::to_string(i) + ": ";
    // A line feed could never come from a source line, and would break the dump.
    if (current.headword.find('\n') != std::string::npos) {
      return FormatError{name + "headword holds a line feed", dictionary.EntryStart(i)};
    }
    if (current.definition.find('\n') != std::string::npos) {
      return FormatError{name + "definition holds a line feed", dictionary.EntryStart(i)};
    }
    if (i > 0 && CompareHeadwords(previous, current.headword, dictionary.IgnoreCase()) >= 0) {
      return FormatError{name + "headword does not order after that of entry " +
                             std::to_string(i - 1) + " (out of order or not unique)",
                         dictionary.EntryStart(i)};
    }
    summary.decodedBytes += current.headword.size() + current.definition.size() + 2;
    previous = current.headword;
  }
  return summary;
}

}  // namespace quillory::reader
