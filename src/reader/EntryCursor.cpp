/*
 * Decodes one entry in resumable calls, each appending a bounded number of bytes from either the
 * headword or the definition. Next first drains the symbols left over from an earlier step, then
 * decodes in bulk straight into the caller's string, and falls back to single steps whose symbols
 * pass through Take. Input supplies the coded bytes, from memory or from a buffered piece.
 * Position, row and pending symbols persist between calls, so one stepper must see the same table
 * and source throughout.
 */
#include "reader/EntryCursor.h"

#include <algorithm>

#include "format/DictionaryFormat.h"
#include "reader/ByteSteps.h"

namespace quillory::reader {

Result<std::span<const std::uint8_t>> EntryStepper::Input(const FileSource& source) {
  if (const std::uint8_t* memory = source.Memory()) {
    return std::span<const std::uint8_t>(memory + position, span.end - position);
  }
  if (position < codedFrom || position >= codedFrom + coded.size()) {
    const std::size_t length = std::min<std::uint64_t>(INPUT_PIECE_BYTES, span.end - position);
    coded.resize(length);
    auto read = source.Read(position, length, coded.data());
    if (!read.Ok()) {
      return read.Error();
    }
    // Read may answer with bytes held elsewhere; they are copied because later calls serve from
    // coded.
    if (read.Value().data() != coded.data()) {
      std::copy(read.Value().begin(), read.Value().end(), coded.begin());
    }
    codedFrom = position;
  }
  return std::span<const std::uint8_t>(coded).subspan(position - codedFrom);
}

bool EntryStepper::Take(std::uint8_t symbol, std::string& out, std::size_t& appended, bool& stop) {
  if (symbol == ENTRY_SEPARATOR) {
    fault = AtSeparator(current == EntryPart::Definition, headwordBytes);
    if (fault != EntryFault::None) {
      return false;
    }
    ++pendingAt;
    current = EntryPart::Definition;
    // With nothing appended yet, the call runs on into the definition instead of returning 0,
    // which would read as the entry's end.
    stop = appended > 0;  // one part per call
    return true;
  }
  if (symbol == ENTRY_TERMINATOR) {
    // position already stands past the step's byte, so it equals span.end when the end symbol lies
    // in the last byte.
    fault = AtEnd(stepByte, 8U - stepBits, position == span.end, current == EntryPart::Definition,
                  definitionBytes);
    if (fault != EntryFault::None) {
      return false;
    }
    ended = true;
    pendingCount = 0;
    stop = true;
    return true;
  }
  out.push_back(static_cast<char>(symbol));
  ++appended;
  ++(current == EntryPart::Headword ? headwordBytes : definitionBytes);
  ++pendingAt;
  return true;
}

Result<std::size_t> EntryStepper::Next(const DecodeTable& table, const FileSource& source,
                                       std::string& out, std::size_t most, EntryPart& part) {
  if (fault != EntryFault::None) {
    return EntryError(fault, span, position - 1);
  }
  const char* const steps = table.Bytes();
  std::size_t appended = 0;
  part = current;
  while (!ended && appended < most) {
    // row and position have already moved past these symbols, so they must go out before another
    // byte is decoded.
    if (pendingAt < pendingCount) {
      bool stop = false;
      if (!Take(pending[pendingAt], out, appended, stop)) {
        return EntryError(fault, span, position - 1);
      }
      if (stop) {
        break;
      }
      part = current;
      continue;
    }
    if (position == span.end) {
      fault = EntryFault::NoEnd;
      return EntryError(fault, span);
    }
    auto input = Input(source);
    if (!input.Ok()) {
      return input.Error();
    }
    const std::span<const std::uint8_t> bytes = input.Value();
    // Plain steps straight into out while a whole step fits.
    const std::size_t room = most - appended;
    std::size_t consumed = 0;
    if (room >= BYTE_STEP_BYTES) {
      // Grown by the whole room for raw writes, then cut back: 10 bytes held, 100 of room and 60
      // produced leave 70.
      const std::size_t old = out.size();
      out.resize(old + room);
      const PlainProgress plain =
          PlainSteps(steps, bytes.data(), bytes.size(), out.data() + old, room, row);
      out.resize(old + plain.produced);
      appended += plain.produced;
      (current == EntryPart::Headword ? headwordBytes : definitionBytes) += plain.produced;
      position += plain.consumed;
      row = plain.row;
      consumed = plain.consumed;
    }
    // Without this, bytes[consumed] could lie past the piece's end.
    if (consumed == bytes.size() || appended == most) {
      continue;
    }
    // One step kept whole, its symbols handed on one by one: a 0x00, the end, or too few
    // bytes of room for all of them.
    const std::uint8_t byte = bytes[consumed];
    const DecodeStep& step = DecodeTable::StepAt(steps, row, byte);
    // If 5 symbols meet room for 2, the other 3 wait here for the next call.
    pending = step.symbols;
    pendingCount = step.symbolCount;
    pendingAt = 0;
    stepByte = byte;
    stepBits = step.bitsUsed;
    row = step.nextRow;
    ++position;
  }
  return appended;
}

}  // namespace quillory::reader
