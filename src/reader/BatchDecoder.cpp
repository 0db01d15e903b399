#include "reader/BatchDecoder.h"

#include "format/DictionaryFormat.h"
#include "reader/BitStream.h"

namespace quillory::reader {
namespace {

// One run: its entries decoded one after another. `entry` is the entry being decoded, nothing
// once the run is done; `bits` and `out` are where its decoding stands.
class Run {
 public:
  Run(std::span<BatchEntry> entries) : entries(entries) { StartNext(); }

  bool Active() const { return entry != nullptr; }
  std::uint64_t TotalBits() const { return totalBits; }

  // The symbol at a step that holds no plain symbol first, taken alone and checked against
  // the entry's shape; may end the entry and start the run's next one.
  // Precondition: at least WINDOW_BITS bits are held.
  void TakeAlone(const WindowTable& table) {
    const int symbol = TakeAloneSymbol(table, bits, totalBits);
    const std::uint64_t at = bits.Position();
    if (symbol < 0 || at > totalBits) {
      Finish(EntryFault::NoEnd);
    } else if (symbol == ENTRY_SEPARATOR) {
      const EntryFault fault = AtSeparator(separated, static_cast<std::size_t>(out - entry->out));
      if (fault != EntryFault::None) {
        Finish(fault);
        return;
      }
      separated = true;
      entry->headwordBytes = static_cast<std::size_t>(out - entry->out);
    } else if (symbol == ENTRY_TERMINATOR) {
      const std::size_t decoded = static_cast<std::size_t>(out - entry->out);
      std::uint64_t endByte = 0;
      Finish(AtEndBit(entry->begin, totalBits / 8, at, separated,
                      separated ? decoded - entry->headwordBytes : 0, endByte));
    } else {
      *out++ = static_cast<char>(symbol);
    }
  }

  // Ends the entry with its fault, and starts the run's next one.
  void Finish(EntryFault fault) {
    entry->fault = fault;
    entry->totalBytes = static_cast<std::size_t>(out - entry->out);
    StartNext();
  }

  BitStream bits;
  char* out = nullptr;

 private:
  void StartNext() {
    if (started == entries.size()) {
      entry = nullptr;
      return;
    }
    entry = &entries[started++];
    totalBits = static_cast<std::uint64_t>(entry->end - entry->begin) * 8;
    bits = BitStream::Over(entry->begin, entry->limit);
    out = entry->out;
    separated = false;
  }

  const std::span<BatchEntry> entries;
  std::size_t started = 0;  // entries of the run begun
  BatchEntry* entry = nullptr;
  std::uint64_t totalBits = 0;
  bool separated = false;
};

// A run stopped at a step without plain symbols takes that symbol alone.
// Precondition: it holds at least WINDOW_BITS bits.
void TakeAloneIfDue(const WindowTable& table, Run& run) {
  if (table.Step(run.bits.Window()).count == 0) {
    run.TakeAlone(table);
  }
}

// The rest of a run, once the other is done.
void FinishRun(const WindowTable& table, Run& run) {
  while (run.Active()) {
    // Locals, so the byte stores do not make the compiler reload them.
    BitStream bits = run.bits;
    char* out = run.out;
    const std::uint64_t totalBits = run.TotalBits();
    bool alone = false;
    while (!alone && bits.Position() <= totalBits) {
      alone = !TakeRefillOfSteps(table, bits, out);
    }
    run.bits = bits;
    run.out = out;
    if (alone) {
      run.TakeAlone(table);  // 56 bits less at most 3 full steps are held
    } else {
      run.Finish(EntryFault::NoEnd);  // the bits ran out inside a code
    }
  }
}

}  // namespace

void DecodeBatch(const WindowTable& table, std::span<BatchEntry> first,
                 std::span<BatchEntry> second) {
  Run a(first);
  Run b(second);
  while (a.Active() && b.Active()) {
    // The two chains interleaved: neither step depends on the other.
    BitStream x = a.bits;
    BitStream y = b.bits;
    char* outX = a.out;
    char* outY = b.out;
    const std::uint64_t totalX = a.TotalBits();
    const std::uint64_t totalY = b.TotalBits();
    bool alone = false;
    bool insideX = true;
    while (!alone && (insideX = x.Position() <= totalX) && y.Position() <= totalY) {
      x.Refill();
      y.Refill();
      for (int k = 0; k < STEPS_PER_REFILL; ++k) {
        const WindowStep& stepX = table.Step(x.Window());
        const WindowStep& stepY = table.Step(y.Window());
        if (stepX.count == 0 || stepY.count == 0) {
          alone = true;
          break;
        }
        TakeStep(x, stepX, outX);
        TakeStep(y, stepY, outY);
      }
    }
    a.bits = x;
    b.bits = y;
    a.out = outX;
    b.out = outY;
    if (alone) {
      // Both hold at least one window: 56 bits less at most 3 full steps.
      TakeAloneIfDue(table, a);
      TakeAloneIfDue(table, b);
    } else {
      (insideX ? b : a).Finish(EntryFault::NoEnd);  // its bits ran out inside a code
    }
  }
  FinishRun(table, a);
  FinishRun(table, b);
}

}  // namespace quillory::reader
