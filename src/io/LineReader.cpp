#include "io/LineReader.h"

#include <algorithm>

#include "io/SourceBytes.h"

namespace quillory {
namespace {

constexpr char HELD_CARRIAGE_RETURN[] = {static_cast<char>(CARRIAGE_RETURN)};

}  // namespace

// With a buffer of 0 bytes every Refill would look like the end of the input, so at least one is
// used.
LineReader::LineReader(StdioFile& source, std::size_t bufferBytes)
    : source(source), buffer(std::max<std::size_t>(bufferBytes, 1)) {}

bool LineReader::Refill() {
  next = 0;
  limit = source.Read(buffer.Span());
  fileBytes += limit;
  return limit != 0;
}

std::size_t LineReader::ReadRest(std::span<std::uint8_t> into) {
  if (atEnd || into.empty()) {
    return 0;
  }
  lastRestStart = RestPosition();
  if (next != limit) {
    const std::size_t count = std::min(into.size(), limit - next);
    std::copy_n(buffer.Data() + next, count, into.data());
    next += count;
    return count;
  }
  const std::size_t got = source.Read(into);
  fileBytes += got;
  if (got == 0) {
    atEnd = true;
  }
  return got;
}

void LineReader::EndInRest(std::size_t index, std::uint64_t line) {
  endMark = EndOfTextMark{lastRestStart + index, line};
  atEnd = true;
}

BytesAfterMark LineReader::CountBytesAfterMark() {
  const std::uint64_t readPastMark = fileBytes - endMark->position - 1;
  if (const std::optional<std::uint64_t> size = source.RegularFileSize()) {
    // A file that grew while it was read counts with what was read of it.
    return {std::max(*size, fileBytes) - endMark->position - 1, true};
  }
  if (readPastMark != 0) {
    return {readPastMark, false};
  }
  ChunkBuffer after;
  const std::size_t got = source.Read(after.Span());
  fileBytes += got;
  return {got, got == 0};
}

template <typename TakePiece>
void LineReader::ReadPieces(TakePiece&& take) {
  // A CR that ended the previous buffer is withheld: it belongs to a CR LF pair, and so to
  // no line, only if the next buffer starts with LF.
  bool heldCarriageReturn = false;
  while (!atEnd) {
    if (next == limit && !Refill()) {
      atEnd = true;
      break;
    }
    const std::uint8_t* begin = buffer.Data() + next;
    const std::uint8_t* end = buffer.Data() + limit;
    const std::uint8_t* stop = begin;
    while (stop != end && *stop != LINE_FEED && *stop != END_OF_TEXT) {
      ++stop;
    }
    const bool atLineFeed = stop != end && *stop == LINE_FEED;
    // The withheld CR goes out first unless LF opens this buffer: "a CR" then "b" gives a, CR, b,
    // while "a CR" then "LF" gives only a.
    if (heldCarriageReturn && !(atLineFeed && stop == begin)) {
      take(std::string_view(HELD_CARRIAGE_RETURN, 1));
    }
    std::size_t count = static_cast<std::size_t>(stop - begin);
    heldCarriageReturn = false;
    // A CR is taken off only before LF or at the buffer's end; one right before 0x1A stays in the
    // line.
    if (count != 0 && stop[-1] == CARRIAGE_RETURN && (stop == end || atLineFeed)) {
      --count;
      heldCarriageReturn = stop == end;  // before LF, the CR is simply left out
    }
    if (count != 0) {
      take(std::string_view(reinterpret_cast<const char*>(begin), count));
    }
    next = static_cast<std::size_t>(stop - buffer.Data());
    if (stop == end) {
      continue;
    }
    ++next;
    if (*stop == END_OF_TEXT) {
      // next is already past the 0x1A, hence the - 1: with fileBytes and limit 10 and next 4, the
      // mark is at 3.
      endMark = EndOfTextMark{fileBytes - (limit - next) - 1, linesEnded + 1};
      atEnd = true;
    } else {
      ++linesEnded;
    }
    return;
  }
  if (heldCarriageReturn) {
    take(std::string_view(HELD_CARRIAGE_RETURN, 1));  // the input ended after a lone CR
  }
}

void LineReader::ReadLine(std::string& line) {
  line.clear();
  ReadPieces([&](std::string_view piece) { line.append(piece); });
}

void LineReader::ReadLineInPieces(const std::function<void(std::string_view piece)>& take) {
  ReadPieces(take);
}

}  // namespace quillory
