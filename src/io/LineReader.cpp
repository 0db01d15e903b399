#include "io/LineReader.h"

#include <algorithm>

namespace quillory {
namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kEndOfText = 0x1A;  // ends the input as if the file stopped there

}  // namespace

LineReader::LineReader(StdioFile& source, std::size_t bufferBytes)
    : source(source), buffer(std::max<std::size_t>(bufferBytes, 1)) {}

bool LineReader::Refill() {
  next = 0;
  limit = source.Read(buffer.Span());
  return limit != 0;
}

std::size_t LineReader::ReadRest(std::span<std::uint8_t> into) {
  if (atEnd || into.empty()) {
    return 0;
  }
  if (next != limit) {
    const std::size_t count = std::min(into.size(), limit - next);
    std::copy_n(buffer.Data() + next, count, into.data());
    next += count;
    return count;
  }
  const std::size_t got = source.Read(into);
  if (got == 0) {
    atEnd = true;
  }
  return got;
}

bool LineReader::ReadLine(std::string& line, std::size_t keepAtMost) {
  line.clear();
  std::size_t dropped = 0;
  // Whether the line read so far ends in CR: a CR belongs to a CR LF pair only if the next
  // byte is LF, and that byte may lie in the next buffer.
  bool endsInCarriageReturn = false;
  while (!atEnd) {
    if (next == limit && !Refill()) {
      atEnd = true;
      break;
    }
    const std::uint8_t* begin = buffer.Data() + next;
    const std::uint8_t* end = buffer.Data() + limit;
    const std::uint8_t* stop = begin;
    while (stop != end && *stop != kLineFeed && *stop != kEndOfText) {
      ++stop;
    }
    const std::size_t count = static_cast<std::size_t>(stop - begin);
    const std::size_t room = keepAtMost - std::min(keepAtMost, line.size());
    const std::size_t kept = std::min(count, room);
    line.append(reinterpret_cast<const char*>(begin), kept);
    dropped += count - kept;
    if (count != 0) {
      endsInCarriageReturn = stop[-1] == kCarriageReturn;
    }
    next = static_cast<std::size_t>(stop - buffer.Data());
    if (stop == end) {
      continue;
    }
    ++next;
    if (*stop == kEndOfText) {
      atEnd = true;
      break;
    }
    if (endsInCarriageReturn) {
      if (dropped != 0) {
        --dropped;  // the CR of the pair was among the bytes not stored
      } else {
        line.pop_back();
      }
    }
    return dropped == 0;
  }
  return dropped == 0;
}

}  // namespace quillory
