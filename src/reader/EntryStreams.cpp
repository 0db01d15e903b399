#include "reader/EntryStreams.h"

#include "format/DictionaryFormat.h"
#include "reader/BitStream.h"
#include "reader/ByteSteps.h"

namespace quillory::reader {
namespace {

// What both decoders keep of the entry so far, and the sink's buffer.
class Output {
 public:
  explicit Output(EntrySink& sink) : sink(sink) {}

  char* End() { return buffer + fill; }
  std::size_t Room() const { return STREAM_PIECE_BYTES - fill; }
  void Advance(std::size_t count) { fill += count; }
  void Push(std::uint8_t symbol) { buffer[fill++] = static_cast<char>(symbol); }

  // What the shape rules ask of the entry so far.
  bool Separated() const { return part == EntryPart::Definition; }
  std::uint64_t DefinitionBytes() const { return result.definitionBytes + fill; }
  EntryFault Separator() const { return AtSeparator(Separated(), result.headwordBytes + fill); }

  // Hands the buffer to the sink; false when the sink asks to stop, which the result records.
  bool Flush() {
    if (fill == 0) {
      return true;
    }
    (part == EntryPart::Headword ? result.headwordBytes : result.definitionBytes) += fill;
    const bool more = sink.Write(part, std::string_view(buffer, fill));
    fill = 0;
    result.stopped = !more;
    return more;
  }
  // At a sound 0x00: the headword is handed on, the definition begins.
  bool StartDefinition() {
    const bool more = Flush();
    part = EntryPart::Definition;
    return more;
  }

  StreamedEntry result;

 private:
  EntrySink& sink;
  EntryPart part = EntryPart::Headword;
  char buffer[STREAM_PIECE_BYTES];
  std::size_t fill = 0;
};

}  // namespace

Result<StreamedEntry> DecodeEntry(const DecodeTable& table, const FileSource& source,
                                  EntrySpan span, EntrySink& sink) {
  const char* const steps = table.Bytes();
  Output output(sink);
  std::uint32_t row = DecodeTable::ROOT_ROW;
  EntryFault fault = EntryFault::NoEnd;
  std::uint64_t endByte = 0;
  bool stopped = false;

  auto consume = [&](std::span<const std::uint8_t> bytes, std::uint64_t position) {
    const std::uint8_t* const data = bytes.data();
    std::size_t i = 0;
    while (i < bytes.size()) {
      const PlainProgress plain =
          PlainSteps(steps, data + i, bytes.size() - i, output.End(), output.Room(), row);
      output.Advance(plain.produced);
      i += plain.consumed;
      row = plain.row;
      if (output.Room() < BYTE_STEP_BYTES) {
        if (!output.Flush()) {
          stopped = true;
          return false;
        }
        continue;
      }
      if (i == bytes.size()) {
        break;
      }
      // A step that holds a 0x00 or the 0xFF end: its symbols one by one.
      const std::uint8_t byte = data[i];
      const std::uint8_t bitsUsed = DecodeTable::StepAt(steps, row, byte).bitsUsed;
      const bool more = StepSymbols(steps, row, data + i, data + i + 1, [&](std::uint8_t symbol) {
        if (symbol == ENTRY_SEPARATOR) {
          fault = output.Separator();
          if (fault != EntryFault::None) {
            return false;
          }
          fault = EntryFault::NoEnd;
          stopped = !output.StartDefinition();
          return !stopped;
        }
        if (symbol == ENTRY_TERMINATOR) {
          endByte = position + i;
          fault = AtEnd(byte, 8U - bitsUsed, endByte + 1 == span.end, output.Separated(),
                        output.DefinitionBytes());
          stopped = fault == EntryFault::None && !output.Flush();
          return false;
        }
        output.Push(symbol);
        return true;
      });
      if (!more) {
        return false;
      }
      ++i;
    }
    return true;
  };

  auto read = ForEachPiece(source, span, INPUT_PIECE_BYTES, consume);
  if (!read.Ok()) {
    return read.Error();
  }
  if (stopped) {
    return output.result;
  }
  if (fault != EntryFault::None) {
    return EntryError(fault, span, endByte);
  }
  return output.result;
}

Result<StreamedEntry> DecodeEntryInMemory(const WindowTable& table, const std::uint8_t* memory,
                                          std::uint64_t size, EntrySpan span, EntrySink& sink) {
  const std::uint8_t* const begin = memory + span.start;
  const std::uint64_t codedBytes = span.end - span.start;
  const std::uint64_t totalBits = codedBytes * 8;
  Output output(sink);
  BitStream stream = BitStream::Over(begin, memory + size);

  for (;;) {
    // Only symbols whose codes lie inside the entry reach the sink: the steps since the last
    // check may have run past its end, which is then the error.
    if (stream.Position() > totalBits) {
      return EntryError(EntryFault::NoEnd, span);
    }
    if (output.Room() < WINDOW_STEP_BYTES * STEPS_PER_REFILL) {
      if (!output.Flush()) {
        return output.result;
      }
    }
    char* out = output.End();
    const bool plain = TakeRefillOfSteps(table, stream, out);
    output.Advance(static_cast<std::size_t>(out - output.End()));
    if (plain) {
      continue;
    }
    // A 0x00, a 0xFF or a code longer than the window, alone.
    const int symbol = TakeAloneSymbol(table, stream, totalBits);
    const std::uint64_t at = stream.Position();  // the bit after the symbol's code
    if (symbol < 0 || at > totalBits) {
      return EntryError(EntryFault::NoEnd, span);
    }
    if (symbol == ENTRY_SEPARATOR) {
      if (const EntryFault fault = output.Separator(); fault != EntryFault::None) {
        return EntryError(fault, span);
      }
      if (!output.StartDefinition()) {
        return output.result;
      }
    } else if (symbol == ENTRY_TERMINATOR) {
      std::uint64_t endByte = 0;
      const EntryFault fault =
          AtEndBit(begin, codedBytes, at, output.Separated(), output.DefinitionBytes(), endByte);
      if (fault != EntryFault::None) {
        return EntryError(fault, span, span.start + endByte);
      }
      output.Flush();
      return output.result;
    } else {
      output.Push(static_cast<std::uint8_t>(symbol));
    }
  }
}

}  // namespace quillory::reader
