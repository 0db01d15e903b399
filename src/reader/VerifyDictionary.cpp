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
Result<std::uint32_t> CheckOffsetTable(const ParsedFile& dictionary) {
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

// Bytes of a headword kept for the order check against the next one: headwords that share a
// longer start than this are compared by decoding the earlier one again, a window at a time,
// so memory never grows with a headword's length.
constexpr std::size_t HELD_HEADWORD_BYTES = 64 * 1024;
constexpr std::size_t WINDOW_BYTES = 4 * 1024 * 1024;

// Collects bytes [from, from + WINDOW_BYTES) of an entry's headword, and stops there.
class WindowSink : public EntrySink {
 public:
  WindowSink(std::uint64_t from, std::string& window) : from(from), window(window) {
    window.clear();
  }
  bool Write(EntryPart part, std::string_view piece) override {
    if (part != EntryPart::Headword)
      return false;
    const std::uint64_t pieceEnd = seen + piece.size();
    if (pieceEnd > from) {
      const std::size_t skip = from > seen ? static_cast<std::size_t>(from - seen) : 0;
      window.append(piece.substr(skip, WINDOW_BYTES - window.size()));
    }
    seen = pieceEnd;
    return window.size() < WINDOW_BYTES;
  }

 private:
  std::uint64_t from;
  std::uint64_t seen = 0;
  std::string& window;
};

// Streams one entry, looking for line feeds, and compares its headword with the headword of
// the entry before as the pieces pass, under the dictionary's order.
class EntryChecker : public EntrySink {
 public:
  explicit EntryChecker(const ParsedFile& dictionary) : dictionary(dictionary) {}

  // Starts the next entry; index 0 has nothing before it to order after.
  void Start(std::uint32_t index) {
    std::swap(previous, current);
    current.clear();
    previousLength = currentLength;
    currentLength = 0;
    order = index == 0 ? 1 : 0;
    currentIndex = index;
    headwordHasLineFeed = false;
    definitionHasLineFeed = false;
    windowFrom = 0;
    window.clear();
  }

  bool Write(EntryPart part, std::string_view piece) override {
    if (part == EntryPart::Definition) {
      definitionHasLineFeed = definitionHasLineFeed || piece.find('\n') != std::string_view::npos;
      return true;
    }
    headwordHasLineFeed = headwordHasLineFeed || piece.find('\n') != std::string_view::npos;
    if (current.size() < HELD_HEADWORD_BYTES) {
      current.append(piece.substr(0, HELD_HEADWORD_BYTES - current.size()));
    }
    for (const char byte : piece) {
      if (order != 0)
        break;
      if (currentLength >= previousLength) {
        order = 1;  // the earlier headword is a proper start of this one
        break;
      }
      const int earlier = FoldedAt(currentLength);
      if (earlier < 0)
        return false;  // the earlier entry could not be decoded again: redecoded says why
      const int here = Fold(static_cast<unsigned char>(byte));
      if (here != earlier)
        order = here > earlier ? 1 : -1;
      ++currentLength;
    }
    return true;
  }

  // After the entry: whether its headword orders after the one before (every byte seen).
  bool OrdersAfterPrevious() const { return order > 0; }
  // The headword's full length must be known for the next comparison.
  void Count(std::uint64_t headwordBytes) { currentLength = headwordBytes; }

  Status redecoded;  // an error when the earlier entry could not be decoded again
  bool headwordHasLineFeed = false;
  bool definitionHasLineFeed = false;

 private:
  int Fold(unsigned char byte) const { return OrderByte(byte, dictionary.IgnoreCase()); }

  // The folded byte at position k of the earlier headword, or -1 when it cannot be had.
  int FoldedAt(std::uint64_t k) {
    if (k < previous.size())
      return Fold(static_cast<unsigned char>(previous[k]));
    if (k < windowFrom || k >= windowFrom + window.size()) {
      windowFrom = k;
      WindowSink sink(k, window);
      auto again = dictionary.StreamEntry(currentIndex - 1, sink);
      if (!again.Ok()) {
        redecoded = again.Error();
        return -1;
      }
      if (window.empty()) {
        redecoded = ReadError{
            "entry " + std::to_string(currentIndex - 1) + ": headword changed when decoded again",
            0, ErrorKind::DamagedEntry};
        return -1;
      }
    }
    return Fold(static_cast<unsigned char>(window[k - windowFrom]));
  }

  const ParsedFile& dictionary;
  std::string previous;  // the earlier headword's first HELD_HEADWORD_BYTES bytes
  std::string current;
  std::uint64_t previousLength = 0;
  std::uint64_t currentLength = 0;  // while streaming: the bytes compared so far
  int order = 0;                    // how this headword stands to the earlier one so far
  std::uint32_t currentIndex = 0;
  std::string window;  // bytes of the earlier headword past those held, decoded again
  std::uint64_t windowFrom = 0;
};

}  // namespace

Result<VerifySummary> VerifyDictionary(const ParsedFile& dictionary) {
  VerifySummary summary{dictionary.EntryCount(), 0,
                        dictionary.FileSize() - dictionary.EntryDataStart()};
  if (auto slots = CheckOffsetTable(dictionary); !slots.Ok()) {
    return slots.Error();
  }
  EntryChecker checker(dictionary);
  for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
    checker.Start(i);
    auto span = dictionary.Locate(i);
    if (!span.Ok()) {
      return span.Error();
    }
    auto streamed = dictionary.StreamEntry(i, checker);
    if (!checker.redecoded.Ok()) {
      return checker.redecoded.Error();
    }
    if (!streamed.Ok()) {
      return streamed.Error();
    }
    checker.Count(streamed.Value().headwordBytes);
    const std::uint64_t position = span.Value().start;
    const std::string name = "entry " + std::to_string(i) + ": ";
    // A line feed could never come from a source line, and would break the dump.
    if (checker.headwordHasLineFeed) {
      return ReadError{name + "headword holds a line feed", position, ErrorKind::DamagedEntry};
    }
    if (checker.definitionHasLineFeed) {
      return ReadError{name + "definition holds a line feed", position, ErrorKind::DamagedEntry};
    }
    if (!checker.OrdersAfterPrevious()) {
      return ReadError{name + "headword does not order after that of entry " +
                           std::to_string(i - 1) + " (out of order or not unique)",
                       position, ErrorKind::DamagedEntry};
    }
    summary.decodedBytes += streamed.Value().headwordBytes + streamed.Value().definitionBytes + 2;
  }
  return summary;
}

Result<VerifySummary> VerifyDictionary(std::span<const std::uint8_t> file) {
  auto parsed = ParseFile(file);
  if (!parsed.Ok()) {
    return parsed.Error();
  }
  return VerifyDictionary(parsed.Value());
}

}  // namespace quillory::reader
