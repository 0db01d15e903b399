#include "reader/PairDecoder.h"

#include <cstring>

#include "format/DictionaryFormat.h"

namespace quillory::reader {
namespace {

// One entry's decoding as it goes.
struct Stream {
  explicit Stream(WholeEntry& entry) : entry(entry), in(entry.begin), out(entry.out) {}

  bool Active() const { return in < entry.end && !finished; }

  // A step holding a 0x00 or the 0xFF end, looked at symbol by symbol.
  void Special(const DecodeStep& step) {
    for (std::uint8_t k = 0; k < step.symbolCount; ++k) {
      const std::uint8_t symbol = step.symbols[k];
      if (symbol == ENTRY_SEPARATOR) {
        if (separated || out == entry.out) {
          Finish(false);  // a second 0x00, or an empty headword
          return;
        }
        separated = true;
        entry.headwordBytes = static_cast<std::size_t>(out - entry.out);
      } else if (symbol == ENTRY_TERMINATOR) {
        const unsigned fillMask = (1U << (8 - step.bitsUsed)) - 1;
        const bool definition =
            separated && static_cast<std::size_t>(out - entry.out) > entry.headwordBytes;
        Finish((*in & fillMask) == 0 && in + 1 == entry.end && definition);
        return;
      } else {
        *out++ = static_cast<char>(symbol);
      }
    }
    row = step.nextRow;
    ++in;
  }

  void Plain(const DecodeStep& step) {
    std::memcpy(out, step.symbols.data(), 8);
    out += step.symbolCount;
    row = step.nextRow;
    ++in;
  }

  void Finish(bool sound) {
    finished = true;
    entry.sound = sound;
    entry.totalBytes = static_cast<std::size_t>(out - entry.out);
  }

  WholeEntry& entry;
  const std::uint8_t* in;
  char* out;
  std::uint32_t row = DecodeTable::ROOT_ROW;
  bool separated = false;
  bool finished = false;
};

void Alone(const char* table, Stream& stream) {
  while (stream.Active()) {
    const DecodeStep& step = DecodeTable::StepAt(table, stream.row, *stream.in);
    if (step.special) {
      stream.Special(step);
    } else {
      stream.Plain(step);
    }
  }
  if (!stream.finished) {
    stream.Finish(false);  // no 0xFF end before the entry's last byte
  }
}

}  // namespace

void DecodeWholePair(const DecodeTable& table, WholeEntry& first, WholeEntry& second) {
  const char* const steps = table.Bytes();
  Stream a(first);
  Stream b(second);
  while (a.Active() && b.Active()) {
    // The two chains interleaved: neither step depends on the other.
    const std::uint8_t* inA = a.in;
    const std::uint8_t* inB = b.in;
    char* outA = a.out;
    char* outB = b.out;
    std::uint32_t rowA = a.row;
    std::uint32_t rowB = b.row;
    const std::uint8_t* const endA = first.end;
    const std::uint8_t* const endB = second.end;
    while (inA < endA && inB < endB) {
      const DecodeStep& stepA = DecodeTable::StepAt(steps, rowA, *inA);
      const DecodeStep& stepB = DecodeTable::StepAt(steps, rowB, *inB);
      if (stepA.special || stepB.special) {
        break;
      }
      std::memcpy(outA, stepA.symbols.data(), 8);
      std::memcpy(outB, stepB.symbols.data(), 8);
      outA += stepA.symbolCount;
      outB += stepB.symbolCount;
      rowA = stepA.nextRow;
      rowB = stepB.nextRow;
      ++inA;
      ++inB;
    }
    a.in = inA;
    b.in = inB;
    a.out = outA;
    b.out = outB;
    a.row = rowA;
    b.row = rowB;
    for (Stream* stream : {&a, &b}) {
      if (stream->Active()) {
        const DecodeStep& step = DecodeTable::StepAt(steps, stream->row, *stream->in);
        if (step.special)
          stream->Special(step);
      }
    }
  }
  Alone(steps, a);
  Alone(steps, b);
}

}  // namespace quillory::reader
