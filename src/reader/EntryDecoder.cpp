#include "reader/EntryDecoder.h"

#include <algorithm>
#include <cstring>

#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"
#include "format/HeadwordOrder.h"

namespace quillory::reader {
namespace {

// Coded bytes are read with pread in pieces of at most this many bytes (from memory, at once).
constexpr std::size_t INPUT_PIECE_BYTES = 16 * 1024;
// Most headwords take fewer coded bytes than this, so a probe with pread reads little.
constexpr std::size_t FIRST_HEADWORD_READ = 64;
// A step writes all eight of its symbol bytes, whatever its count, so buffers keep 8 spare.
constexpr std::size_t STEP_BYTES = 8;
constexpr std::size_t HEADWORD_BUFFER_BYTES = 256;

const char* const NO_END = "no 0xFF end before the next entry or the end of the file";

FormatError Damaged(const char* what, std::uint64_t position) {
  return FormatError{std::string("damaged entry: ") + what, position};
}

struct Progress {
  std::size_t consumed = 0;  // input bytes stepped over
  std::size_t produced = 0;  // symbols written
  std::uint32_t row = 0;     // where the next byte's step is found
};

// The hot loop of every decode: steps over input bytes from row while their steps are plain
// (no 0x00, no end) and out has room for a whole step. Everything lives in locals, so the
// byte stores cannot make the compiler reload the table or the counters.
inline Progress PlainSteps(const char* steps, const std::uint8_t* in, std::size_t inLength,
                           char* out, std::size_t outRoom, std::uint32_t row) {
  std::size_t i = 0;
  std::size_t produced = 0;
  while (i < inLength && produced + STEP_BYTES <= outRoom) {
    const DecodeStep& step = DecodeTable::StepAt(steps, row, in[i]);
    if (step.special) {
      break;
    }
    std::memcpy(out + produced, step.symbols.data(), STEP_BYTES);
    produced += step.symbolCount;
    row = step.nextRow;
    ++i;
  }
  return {i, produced, row};
}

// Calls consume(bytes, position) for successive pieces of the span's coded bytes while it
// returns true. Nothing when all were consumed or consume stopped, else the read's error.
template <class Consume>
std::optional<FormatError> ForEachPiece(const FileSource& source, EntrySpan span,
                                        std::size_t firstRead, Consume&& consume) {
  if (source.Memory() != nullptr) {
    consume(std::span<const std::uint8_t>(source.Memory() + span.start, span.end - span.start),
            span.start);
    return std::nullopt;
  }
  std::uint8_t scratch[INPUT_PIECE_BYTES];
  std::size_t readSize = firstRead;
  for (std::uint64_t position = span.start; position < span.end;) {
    const std::size_t length = std::min<std::uint64_t>(readSize, span.end - position);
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

}  // namespace

std::optional<FormatError> DecodeHeadword(const DecodeTable& table, const FileSource& source,
                                          EntrySpan span, std::string& out) {
  out.clear();
  const char* const steps = table.Bytes();
  char buffer[HEADWORD_BUFFER_BYTES];
  std::size_t fill = 0;
  std::uint32_t row = DecodeTable::ROOT_ROW;
  std::optional<FormatError> error;
  bool done = false;
  auto consume = [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
    const std::uint8_t* in = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
      const Progress plain = PlainSteps(steps, in, left, buffer + fill, sizeof buffer - fill, row);
      fill += plain.produced;
      in += plain.consumed;
      left -= plain.consumed;
      row = plain.row;
      if (fill + STEP_BYTES > sizeof buffer) {
        out.append(buffer, fill);
        fill = 0;
        continue;
      }
      if (left == 0) {
        break;
      }
      const DecodeStep& step = DecodeTable::StepAt(steps, row, *in);
      for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
        const std::uint8_t symbol = step.symbols[k];
        if (symbol == ENTRY_SEPARATOR) {
          out.append(buffer, fill);
          if (out.empty()) {
            error = Damaged("empty headword", span.start);
          }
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
      row = step.nextRow;
      ++in;
      --left;
    }
    return true;
  };
  if (auto readError = ForEachPiece(source, span, FIRST_HEADWORD_READ, consume)) {
    return readError;
  }
  if (!done) {
    return Damaged(NO_END, span.end);
  }
  return error;
}

Outcome<KeyComparison> CompareHeadword(const DecodeTable& table, const FileSource& source,
                                       EntrySpan span, std::string_view key, bool ignoreCase) {
  const char* const steps = table.Bytes();
  const auto* const keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t compared = 0;  // headword bytes equal to the key's so far
  std::uint32_t row = DecodeTable::ROOT_ROW;
  std::optional<Outcome<KeyComparison>> answer;
  auto consume = [&](std::span<const std::uint8_t> bytes, std::uint64_t) {
    for (const std::uint8_t byte : bytes) {
      const DecodeStep& step = DecodeTable::StepAt(steps, row, byte);
      for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
        const std::uint8_t symbol = step.symbols[k];
        if (symbol == ENTRY_SEPARATOR) {
          if (compared == 0) {  // every earlier byte was compared, so none came before
            answer = Outcome<KeyComparison>(Damaged("empty headword", span.start));
          } else {
            // The headword ends: equal to the key, or a shorter start of it.
            answer = KeyComparison{compared == key.size() ? 0 : -1, compared == key.size()};
          }
          return false;
        }
        if (symbol == ENTRY_TERMINATOR) {
          answer = Outcome<KeyComparison>(
              Damaged("no 0x00 between headword and definition", span.start));
          return false;
        }
        if (compared == key.size()) {
          answer = KeyComparison{1, true};  // longer than the key, which it starts with
          return false;
        }
        const unsigned char mine = ignoreCase ? FoldByte(symbol) : symbol;
        const unsigned char theirs = ignoreCase ? FoldByte(keyBytes[compared]) : keyBytes[compared];
        if (mine != theirs) {
          answer = KeyComparison{mine < theirs ? -1 : 1, false};
          return false;
        }
        ++compared;
      }
      row = step.nextRow;
    }
    return true;
  };
  if (auto readError = ForEachPiece(source, span, FIRST_HEADWORD_READ, consume)) {
    return *readError;
  }
  if (!answer) {
    return Damaged(NO_END, span.end);
  }
  return *answer;
}

bool CompareHeadwordBytes(const DecodeTable& table, const std::uint8_t* begin,
                          const std::uint8_t* end, std::string_view key, bool ignoreCase,
                          KeyComparison& result) {
  const char* const steps = table.Bytes();
  const auto* const keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  const std::size_t keySize = key.size();
  std::size_t compared = 0;
  std::uint32_t row = DecodeTable::ROOT_ROW;
  for (const std::uint8_t* in = begin; in < end; ++in) {
    const DecodeStep& step = DecodeTable::StepAt(steps, row, *in);
    for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
      const std::uint8_t symbol = step.symbols[k];
      if (symbol == ENTRY_SEPARATOR) {
        result = {compared == keySize ? 0 : -1, compared == keySize};
        return compared != 0;
      }
      if (symbol == ENTRY_TERMINATOR) {
        return false;
      }
      if (compared == keySize) {
        result = {1, true};
        return true;
      }
      const unsigned char mine = ignoreCase ? FoldByte(symbol) : symbol;
      const unsigned char theirs = ignoreCase ? FoldByte(keyBytes[compared]) : keyBytes[compared];
      if (mine != theirs) {
        result = {mine < theirs ? -1 : 1, false};
        return true;
      }
      ++compared;
    }
    row = step.nextRow;
  }
  return false;
}

bool DecodeHeadwordStart(const DecodeTable& table, const std::uint8_t* begin,
                         const std::uint8_t* end, std::size_t maxBytes, char* out,
                         std::size_t& length, bool& complete) {
  const char* const steps = table.Bytes();
  std::size_t count = 0;
  std::uint32_t row = DecodeTable::ROOT_ROW;
  for (const std::uint8_t* in = begin; in < end; ++in) {
    const DecodeStep& step = DecodeTable::StepAt(steps, row, *in);
    for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
      const std::uint8_t symbol = step.symbols[k];
      if (symbol == ENTRY_TERMINATOR || (symbol == ENTRY_SEPARATOR && count == 0)) {
        return false;
      }
      if (symbol == ENTRY_SEPARATOR || count == maxBytes) {
        length = count;
        complete = symbol == ENTRY_SEPARATOR;
        return true;
      }
      out[count++] = static_cast<char>(symbol);
    }
    row = step.nextRow;
  }
  return false;
}

namespace {

// Hands the `fill` bytes gathered in `buffer` to the sink as a piece of `part`, counted in
// `result`, and empties the buffer. False when the sink asks to stop, which `result` records.
bool FlushPiece(EntrySink& sink, EntryPart part, const char* buffer, std::size_t& fill,
                StreamedEntry& result) {
  if (fill == 0) {
    return true;
  }
  (part == EntryPart::Headword ? result.headwordBytes : result.definitionBytes) += fill;
  const bool more = sink.Write(part, std::string_view(buffer, fill));
  fill = 0;
  result.stopped = !more;
  return more;
}

}  // namespace

Outcome<StreamedEntry> DecodeEntry(const DecodeTable& table, const FileSource& source,
                                   EntrySpan span, EntrySink& sink) {
  const char* const steps = table.Bytes();
  char buffer[STREAM_PIECE_BYTES];
  std::size_t fill = 0;
  EntryPart part = EntryPart::Headword;
  StreamedEntry result;
  std::uint32_t row = DecodeTable::ROOT_ROW;
  std::optional<FormatError> error;
  bool done = false;

  // Hands the buffer to the sink; false when the sink asks to stop, which ends decoding.
  auto flush = [&]() {
    const bool more = FlushPiece(sink, part, buffer, fill, result);
    done = done || !more;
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

  auto consume = [&](std::span<const std::uint8_t> bytes, std::uint64_t position) {
    const std::uint8_t* const data = bytes.data();
    std::size_t i = 0;
    while (i < bytes.size()) {
      const Progress plain =
          PlainSteps(steps, data + i, bytes.size() - i, buffer + fill, sizeof buffer - fill, row);
      fill += plain.produced;
      i += plain.consumed;
      row = plain.row;
      if (fill + STEP_BYTES > sizeof buffer) {
        if (!flush()) {
          return false;
        }
        continue;
      }
      if (i == bytes.size()) {
        break;
      }
      const DecodeStep& step = DecodeTable::StepAt(steps, row, data[i]);
      if (!special(step, data[i], position + i)) {
        return false;
      }
      row = step.nextRow;
      ++i;
    }
    return true;
  };

  if (auto readError = ForEachPiece(source, span, INPUT_PIECE_BYTES, consume)) {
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

Outcome<StreamedEntry> DecodeEntryInMemory(const WindowTable& table, const std::uint8_t* memory,
                                           std::uint64_t size, EntrySpan span, EntrySink& sink) {
  constexpr unsigned WINDOW_BITS = WindowTable::WINDOW_BITS;
  constexpr int STEPS_PER_REFILL = 4;  // each takes at most 12 of the 56 or more bits held
  const std::uint8_t* const begin = memory + span.start;
  const std::uint8_t* const limit = memory + size;
  const std::uint64_t totalBits = (span.end - span.start) * 8;
  char buffer[STREAM_PIECE_BYTES];
  std::size_t fill = 0;
  EntryPart part = EntryPart::Headword;
  StreamedEntry result;

  // The bits not yet decoded stand at the top of bits, held of them; next is the first byte
  // not yet loaded. A refill loads bytes already partly held again, to the same places.
  const std::uint8_t* next = begin;
  std::uint64_t bits = 0;
  unsigned held = 0;
  auto position = [&] { return static_cast<std::uint64_t>(next - begin) * 8 - held; };
  auto refill = [&] {
    bits |= ReadBE64Within(next, limit) >> held;
    next += (63 - held) >> 3;
    held |= 56;
  };
  auto take = [&](unsigned count) {
    bits <<= count;
    held -= count;
  };
  // Hands the buffer to the sink; false when the sink asks to stop.
  auto flush = [&]() { return FlushPiece(sink, part, buffer, fill, result); };

  for (;;) {
    // Only symbols whose codes lie inside the entry reach the sink: the steps since the last
    // check may have run past its end, which is then the error.
    if (position() > totalBits) {
      return Damaged(NO_END, span.end);
    }
    if (fill + STEP_BYTES * STEPS_PER_REFILL > sizeof buffer) {
      if (!flush()) {
        return result;
      }
    }
    refill();
    bool special = false;
    for (int k = 0; k < STEPS_PER_REFILL; ++k) {
      const WindowStep& step = table.Step(static_cast<std::uint32_t>(bits >> (64 - WINDOW_BITS)));
      if (step.count == 0) {
        special = true;
        break;
      }
      std::memcpy(buffer + fill, step.symbols, STEP_BYTES);
      fill += step.count;
      take(step.bits);
    }
    if (!special) {
      continue;
    }
    // A 0x00, a 0xFF or a code longer than the window, alone; 20 bits or more are held.
    const FirstSymbol& first = table.First(static_cast<std::uint32_t>(bits >> (64 - WINDOW_BITS)));
    std::uint8_t symbol = first.symbol;
    if (first.bits != 0) {
      take(first.bits);
    } else {
      const auto walked = table.WalkCode(begin, memory + span.end, position());
      if (!walked) {
        return Damaged(NO_END, span.end);
      }
      symbol = walked->symbol;
      next = begin + walked->next / 8;
      bits = 0;
      held = 0;
      refill();
      take(static_cast<unsigned>(walked->next % 8));
    }
    const std::uint64_t at = position();  // the bit after the symbol's code
    if (at > totalBits) {
      return Damaged(NO_END, span.end);
    }
    if (symbol == ENTRY_SEPARATOR) {
      if (part == EntryPart::Definition) {
        return Damaged("more than one 0x00", span.start);
      }
      if (result.headwordBytes + fill == 0) {
        return Damaged("empty headword", span.start);
      }
      if (!flush()) {
        return result;
      }
      part = EntryPart::Definition;
    } else if (symbol == ENTRY_TERMINATOR) {
      const std::uint64_t lastByte = span.start + (at - 1) / 8;  // holds the code's last bit
      const unsigned fillBits = static_cast<unsigned>((8 - at % 8) % 8);
      if ((memory[lastByte] & ((1U << fillBits) - 1)) != 0) {
        return Damaged("fill bits after the 0xFF end are not zero", lastByte);
      }
      if (lastByte + 1 != span.end) {
        return Damaged("ends before the next entry starts", lastByte + 1);
      }
      if (part == EntryPart::Headword) {
        return Damaged("no 0x00 between headword and definition", span.start);
      }
      if (result.definitionBytes + fill == 0) {
        return Damaged("empty definition", span.start);
      }
      flush();
      return result;
    } else {
      buffer[fill++] = static_cast<char>(symbol);
    }
  }
}

}  // namespace quillory::reader
