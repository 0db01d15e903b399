#include "reader/EntryDecoder.h"

#include <algorithm>
#include <cstring>

#include "format/DictionaryFormat.h"

namespace quillory::reader {
namespace {

// Coded bytes are read with pread in pieces of at most this many bytes (from memory, at once).
constexpr std::size_t INPUT_PIECE_BYTES = 16 * 1024;
// Most headwords take fewer coded bytes than this, so a probe with pread reads little.
constexpr std::size_t FIRST_HEADWORD_READ = 64;
// A step writes all eight of its symbol bytes, whatever its count, so buffers keep 8 spare.
constexpr std::size_t STEP_BYTES = 8;
constexpr std::size_t HEADWORD_BUFFER_BYTES = 256;

// Calls consume(bytes, position) for successive pieces of the span's coded bytes while it
// returns true. Nothing when all were consumed or consume stopped, else the read's error.
template <class Consume>
std::optional<FormatError> ForEachPiece(const FileSource& source, EntrySpan span,
                                        std::size_t firstRead, Consume&& consume) {
  std::uint8_t scratch[INPUT_PIECE_BYTES];
  std::size_t readSize = firstRead;
  for (std::uint64_t position = span.start; position < span.end;) {
    const std::uint64_t left = span.end - position;
    const std::size_t length =
        source.Memory() != nullptr ? left : std::min<std::uint64_t>(readSize, left);
    auto piece = source.Read(position, length, scratch);
    if (!piece.Ok()) {
      return piece.Error();
    }
    if (!consume(piece.Value(), position)) {
      return std::nullopt;
    }
    position += length;
    readSize = INPUT_PIECE_BYTES;
  }
  return std::nullopt;
}

FormatError Damaged(const char* what, std::uint64_t position) {
  return FormatError{std::string("damaged entry: ") + what, position};
}

const char* const NO_END = "no 0xFF end before the next entry or the end of the file";

}  // namespace

std::optional<FormatError> DecodeHeadword(const DecodeTable& table, const FileSource& source,
                                          EntrySpan span, std::string& out) {
  out.clear();
  char buffer[HEADWORD_BUFFER_BYTES + STEP_BYTES];
  std::size_t fill = 0;
  std::uint16_t state = 0;
  std::optional<FormatError> error;
  bool done = false;
  auto readError = ForEachPiece(
      source, span, FIRST_HEADWORD_READ, [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
        for (const std::uint8_t byte : bytes) {
          const DecodeStep& step = table.Step(state, byte);
          state = step.next;
          if (!step.special) {
            std::memcpy(buffer + fill, step.symbols.data(), STEP_BYTES);
            fill += step.symbolCount;
          } else {
            for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
              const std::uint8_t symbol = step.symbols[k];
              if (symbol == ENTRY_SEPARATOR) {
                out.append(buffer, fill);
                if (out.empty())
                  error = Damaged("empty headword", span.start);
                done = true;
                return false;
              }
              if (symbol == ENTRY_TERMINATOR) {
                error = Damaged("no 0x00 between headword and definition", span.start);
                done = true;
                return false;
              }
              buffer[fill++] = static_cast<char>(symbol);
            }
          }
          if (fill > HEADWORD_BUFFER_BYTES - STEP_BYTES) {
            out.append(buffer, fill);
            fill = 0;
          }
        }
        return true;
      });
  if (readError) {
    return readError;
  }
  if (!done) {
    return Damaged(NO_END, span.end);
  }
  return error;
}

Outcome<StreamedEntry> DecodeEntry(const DecodeTable& table, const FileSource& source,
                                   EntrySpan span, EntrySink& sink) {
  char buffer[STREAM_PIECE_BYTES];
  std::size_t fill = 0;
  EntryPart part = EntryPart::Headword;
  StreamedEntry result;
  std::uint16_t state = 0;
  std::optional<FormatError> error;
  bool done = false;

  // Hands the buffer to the sink; false when the sink asks to stop.
  auto flush = [&]() {
    if (fill == 0) {
      return true;
    }
    (part == EntryPart::Headword ? result.headwordBytes : result.definitionBytes) += fill;
    const bool more = sink.Write(part, std::string_view(buffer, fill));
    fill = 0;
    if (!more) {
      result.stopped = true;
      done = true;
    }
    return more;
  };

  // Looks at the symbols of a step that holds a 0x00 or the 0xFF end; false when decoding ends.
  auto special = [&](const DecodeStep& step, std::uint8_t byte, std::uint64_t at) {
    for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
      const std::uint8_t symbol = step.symbols[k];
      if (symbol == ENTRY_SEPARATOR) {
        if (part == EntryPart::Definition) {
          error = Damaged("more than one 0x00", span.start);
          return false;
        }
        if (result.headwordBytes + fill == 0) {
          error = Damaged("empty headword", span.start);
          return false;
        }
        if (!flush()) {
          return false;
        }
        part = EntryPart::Definition;
      } else if (symbol == ENTRY_TERMINATOR) {
        const unsigned fillMask = (1U << (8 - step.bitsUsed)) - 1;
        if ((byte & fillMask) != 0) {
          error = Damaged("fill bits after the 0xFF end are not zero", at);
        } else if (at + 1 != span.end) {
          error = Damaged("ends before the next entry starts", at + 1);
        } else if (part == EntryPart::Headword) {
          error = Damaged("no 0x00 between headword and definition", span.start);
        } else if (result.definitionBytes + fill == 0) {
          error = Damaged("empty definition", span.start);
        } else if (flush()) {
          done = true;
        }
        return false;
      } else {
        buffer[fill++] = static_cast<char>(symbol);
      }
    }
    return true;
  };

  auto readError = ForEachPiece(source, span, INPUT_PIECE_BYTES,
                                [&](std::span<const std::uint8_t> bytes, std::uint64_t position) {
                                  const std::uint8_t* data = bytes.data();
                                  for (std::size_t i = 0; i < bytes.size(); ++i) {
                                    const DecodeStep& step = table.Step(state, data[i]);
                                    state = step.next;
                                    if (!step.special) [[likely]] {
                                      std::memcpy(buffer + fill, step.symbols.data(), STEP_BYTES);
                                      fill += step.symbolCount;
                                    } else if (!special(step, data[i], position + i)) {
                                      return false;
                                    }
                                    if (fill > STREAM_PIECE_BYTES - STEP_BYTES && !flush()) {
                                      return false;
                                    }
                                  }
                                  return true;
                                });
  if (readError) {
    return *readError;
  }
  if (error) {
    return *error;
  }
  if (!done) {
    return Damaged(NO_END, span.end);
  }
  return result;
}

}  // namespace quillory::reader
