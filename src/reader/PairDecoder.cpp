#include "reader/PairDecoder.h"

#include <cstring>

#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"

namespace quillory::reader {
namespace {

constexpr unsigned WINDOW_BITS = WindowTable::WINDOW_BITS;
// Steps between refills: each takes at most WINDOW_BITS of the 56 or more bits a refill leaves.
constexpr int STEPS_PER_REFILL = 4;
static_assert(STEPS_PER_REFILL * WINDOW_BITS <= 56);

// The entries of one run decoded one after another. The bits not yet decoded stand at the top
// of `bits`, `held` of them (at least 56 after a refill); `next` is the first byte not yet
// loaded into them. `entry` is the entry being decoded, nothing once the run is done.
struct Stream {
  Stream(const WindowTable& table, std::span<WholeEntry> run) : table(table), run(run) {
    StartNext();
  }

  bool Active() const { return entry != nullptr; }

  std::uint64_t Position() const {
    return static_cast<std::uint64_t>(next - entry->begin) * 8 - held;
  }

  void Refill() {
    bits |= ReadBE64Within(next, entry->limit) >> held;
    next += (63 - held) >> 3;
    held |= 56;
  }

  std::uint32_t Window() const { return static_cast<std::uint32_t>(bits >> (64 - WINDOW_BITS)); }

  void Take(unsigned count) {
    bits <<= count;
    held -= count;
  }

  // The step at the current window has no plain symbols first: its first symbol alone.
  // Precondition: at least WINDOW_BITS bits are held.
  void Special() {
    const FirstSymbol& first = table.First(Window());
    std::uint8_t symbol = first.symbol;
    if (first.bits != 0) {
      Take(first.bits);
    } else {
      const auto walked = table.WalkCode(entry->begin, entry->end, Position());
      if (!walked) {
        Finish(false);  // the bits end inside the code
        return;
      }
      symbol = walked->symbol;
      Seek(walked->next);
    }
    const std::uint64_t position = Position();
    if (position > totalBits) {
      Finish(false);
      return;
    }
    if (symbol == ENTRY_SEPARATOR) {
      if (separated || out == entry->out) {
        Finish(false);  // a second 0x00, or an empty headword
        return;
      }
      separated = true;
      entry->headwordBytes = static_cast<std::size_t>(out - entry->out);
    } else if (symbol == ENTRY_TERMINATOR) {
      const auto fill = static_cast<unsigned>(totalBits - position);
      const bool definition =
          separated && static_cast<std::size_t>(out - entry->out) > entry->headwordBytes;
      Finish(fill < 8 && (entry->end[-1] & ((1U << fill) - 1)) == 0 && definition);
    } else {
      *out++ = static_cast<char>(symbol);
    }
  }

  void Seek(std::uint64_t position) {
    next = entry->begin + position / 8;
    bits = 0;
    held = 0;
    Refill();
    Take(static_cast<unsigned>(position % 8));
  }

  // Ends the entry, and starts the run's next one.
  void Finish(bool sound) {
    entry->sound = sound;
    entry->totalBytes = static_cast<std::size_t>(out - entry->out);
    StartNext();
  }

  void StartNext() {
    if (started == run.size()) {
      entry = nullptr;
      return;
    }
    entry = &run[started++];
    totalBits = static_cast<std::uint64_t>(entry->end - entry->begin) * 8;
    next = entry->begin;
    bits = 0;
    held = 0;
    out = entry->out;
    separated = false;
  }

  const WindowTable& table;
  const std::span<WholeEntry> run;
  std::size_t started = 0;  // entries of the run begun
  WholeEntry* entry = nullptr;
  std::uint64_t totalBits = 0;
  const std::uint8_t* next = nullptr;
  std::uint64_t bits = 0;
  unsigned held = 0;
  char* out = nullptr;
  bool separated = false;
};

// The hot loop's copy of a stream's bit position and output, in locals the byte stores cannot
// alias, so the compiler keeps them in registers.
struct Cursor {
  explicit Cursor(const Stream& stream)
      : begin(stream.entry->begin),
        limit(stream.entry->limit),
        totalBits(stream.totalBits),
        next(stream.next),
        bits(stream.bits),
        held(stream.held),
        out(stream.out) {}

  void Store(Stream& stream) const {
    stream.next = next;
    stream.bits = bits;
    stream.held = held;
    stream.out = out;
  }

  bool Inside() const { return static_cast<std::uint64_t>(next - begin) * 8 - held <= totalBits; }
  void Refill() {
    bits |= ReadBE64Within(next, limit) >> held;
    next += (63 - held) >> 3;
    held |= 56;
  }
  std::uint32_t Window() const { return static_cast<std::uint32_t>(bits >> (64 - WINDOW_BITS)); }
  void Plain(const WindowStep& step) {
    std::memcpy(out, step.symbols, 8);
    out += step.count;
    bits <<= step.bits;
    held -= step.bits;
  }

  const std::uint8_t* const begin;
  const std::uint8_t* const limit;
  const std::uint64_t totalBits;
  const std::uint8_t* next;
  std::uint64_t bits;
  unsigned held;
  char* out;
};

// A stream stopped at a step without plain symbols takes that symbol alone, and may move on
// to its run's next entry. Precondition: it holds at least WINDOW_BITS bits.
void AtSpecial(const WindowTable& table, Stream& stream) {
  if (table.Step(stream.Window()).count == 0) {
    stream.Special();
  }
}

void Alone(const WindowTable& table, Stream& stream) {
  while (stream.Active()) {
    Cursor cursor(stream);
    bool special = false;
    while (!special && cursor.Inside()) {
      cursor.Refill();
      for (int k = 0; k < STEPS_PER_REFILL; ++k) {
        const WindowStep& step = table.Step(cursor.Window());
        if (step.count == 0) {
          special = true;
          break;
        }
        cursor.Plain(step);
      }
    }
    cursor.Store(stream);
    if (special) {
      stream.Special();  // 56 bits less at most 3 full steps are held
    } else {
      stream.Finish(false);  // the bits ran out inside a code
    }
  }
}

}  // namespace

void DecodeWholeRuns(const WindowTable& table, std::span<WholeEntry> first,
                     std::span<WholeEntry> second) {
  Stream a(table, first);
  Stream b(table, second);
  while (a.Active() && b.Active()) {
    // The two chains interleaved: neither step depends on the other.
    Cursor x(a);
    Cursor y(b);
    bool special = false;
    bool insideX = true;
    while (!special && (insideX = x.Inside()) && y.Inside()) {
      x.Refill();
      y.Refill();
      for (int k = 0; k < STEPS_PER_REFILL; ++k) {
        const WindowStep& stepX = table.Step(x.Window());
        const WindowStep& stepY = table.Step(y.Window());
        if (stepX.count == 0 || stepY.count == 0) {
          special = true;
          break;
        }
        x.Plain(stepX);
        y.Plain(stepY);
      }
    }
    x.Store(a);
    y.Store(b);
    if (special) {
      // Both hold at least one window: 56 bits less at most 3 full steps.
      AtSpecial(table, a);
      AtSpecial(table, b);
    } else {
      (insideX ? b : a).Finish(false);  // its bits ran out inside a code
    }
  }
  Alone(table, a);
  Alone(table, b);
}

}  // namespace quillory::reader
