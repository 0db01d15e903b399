// The one bit reader of the window decoders: the bits of an entry not yet decoded stand at the
// top of a 64-bit register, and a refill tops them up from memory eight bytes at a time. Plain
// data, so a decoding loop copies it into locals (which the stores of decoded bytes cannot
// alias, so the compiler keeps them in registers) and stores it back when it stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/BigEndian.h"
#include "reader/EntryShape.h"
#include "reader/WindowTable.h"

namespace quillory::reader {

struct BitStream {
  const std::uint8_t* begin = nullptr;  // the entry's first coded byte: bit positions count from it
  const std::uint8_t* limit =
      nullptr;  // the end of the memory holding them: nothing past it is read
  const std::uint8_t* next = nullptr;  // the first byte not yet loaded into bits
  std::uint64_t bits = 0;              // the bits not yet decoded, the first in the highest place
  unsigned held = 0;                   // how many of them there are

  static BitStream Over(const std::uint8_t* begin, const std::uint8_t* limit) {
    return {begin, limit, begin, 0, 0};
  }

  // The bit position of the first bit not yet decoded.
  std::uint64_t Position() const { return static_cast<std::uint64_t>(next - begin) * 8 - held; }

  // Holds at least 56 bits afterwards (zeros past limit). Loads bytes already partly held
  // again, to the same places, so it costs one load and no loop.
  void Refill() {
    bits |= ReadBE64Within(next, limit) >> held;
    next += (63 - held) >> 3;
    held |= 56;
  }

  // The next WINDOW_BITS bits, as WindowTable indexes its steps.
  std::uint32_t Window() const {
    return static_cast<std::uint32_t>(bits >> (64 - WindowTable::WINDOW_BITS));
  }

  void Take(unsigned count) {
    bits <<= count;
    held -= count;
  }

  // Moves to bit position, refilled.
  void Seek(std::uint64_t position) {
    next = begin + position / 8;
    bits = 0;
    held = 0;
    Refill();
    Take(static_cast<unsigned>(position % 8));
  }
};

// Steps between two refills: each takes at most WINDOW_BITS of the 56 or more bits held.
inline constexpr int STEPS_PER_REFILL = 4;
static_assert(STEPS_PER_REFILL * WindowTable::WINDOW_BITS <= 56);

// A step writes all of its symbol bytes, whatever its count, so output keeps this much spare.
inline constexpr std::size_t WINDOW_STEP_BYTES = 8;

// Copies a plain step's symbols to out and takes their bits: the one symbol step of every
// window decoder.
inline void TakeStep(BitStream& stream, const WindowStep& step, char*& out) {
  std::memcpy(out, step.symbols, WINDOW_STEP_BYTES);
  out += step.count;
  stream.Take(step.bits);
}

// One refill and up to STEPS_PER_REFILL plain steps, their symbols to out: the loop body of
// every single-stream window decoder. False when a step holds no plain symbol first: that
// symbol is then TakeAloneSymbol's, and at least WINDOW_BITS bits are still held (56 less at
// most three full steps). Precondition: out has WINDOW_STEP_BYTES * STEPS_PER_REFILL bytes of
// room.
inline bool TakeRefillOfSteps(const WindowTable& table, BitStream& stream, char*& out) {
  stream.Refill();
  for (int k = 0; k < STEPS_PER_REFILL; ++k) {
    const WindowStep& step = table.Step(stream.Window());
    if (step.count == 0) {
      return false;
    }
    TakeStep(stream, step, out);
  }
  return true;
}

// The symbol at the stream's position when its window's step holds no plain symbol first (a
// 0x00, a 0xFF, or a code longer than the window), taken from the stream; -1 when the entry's
// bits, [begin, begin + totalBits / 8), end inside it. Precondition: at least WINDOW_BITS bits
// are held.
inline int TakeAloneSymbol(const WindowTable& table, BitStream& stream, std::uint64_t totalBits) {
  const FirstSymbol& first = table.First(stream.Window());
  if (first.bits != 0) {
    stream.Take(first.bits);
    return first.symbol;
  }
  const auto walked = table.WalkCode(stream.begin, stream.begin + totalBits / 8, stream.Position());
  if (!walked) {
    return -1;
  }
  stream.Seek(walked->next);
  return walked->symbol;
}

// AtEnd for a 0xFF whose code ends just before bit position `at` of an entry of codedBytes bytes
// at begin; endByte receives the byte holding the code's last bit, counted from begin.
inline EntryFault AtEndBit(const std::uint8_t* begin, std::uint64_t codedBytes, std::uint64_t at,
                           bool separated, std::uint64_t definitionBytes, std::uint64_t& endByte) {
  endByte = (at - 1) / 8;
  return AtEnd(begin[endByte], static_cast<unsigned>((8 - at % 8) % 8), endByte + 1 == codedBytes,
               separated, definitionBytes);
}

}  // namespace quillory::reader
