#include "huffman/EntryEncoder.h"

#include <algorithm>
#include <cstring>

#include "format/BigEndian.h"
#include "format/DictionaryFormat.h"

namespace quillory {
namespace {

constexpr unsigned LONG_CODE_BITS = 56;  // one fits beside 7 pending bits
constexpr unsigned MOST_PER_STORE = 4;
// Input bytes coded between two checks of the room for their codes.
constexpr std::size_t PIECE_BYTES = 1 << 14;
// The last store writes eight bytes from the last whole byte.
constexpr std::size_t STORE_SLACK = 16;

// Stores the pending bits and keeps the last partial byte's bits pending.
inline void Store(std::uint8_t*& out, std::uint64_t& accumulator, unsigned& pendingBits) {
  const std::uint64_t stored = SwapBigEndian(accumulator);
  std::memcpy(out, &stored, sizeof stored);
  out += pendingBits >> 3;
  accumulator <<= pendingBits & ~7U;
  pendingBits &= 7;
}

}  // namespace

EntryEncoder::EntryEncoder(const CodeTable& codes) : codes(codes) {
  unsigned longest = 1;
  for (int value = 0; value < 256; ++value) {
    const BitCode& code = codes[value];
    longest = std::max(longest, code.Length());
    if (code.Length() >= 1 && code.Length() <= LONG_CODE_BITS) {
      codeBits[value] = code.Bits(0, code.Length()) << (64 - code.Length());
      codeLengths[value] = static_cast<std::uint8_t>(code.Length());
    }
  }
  // As many codes between two stores as fit beside the 7 bits a store may leave pending, and
  // below 64 bits in all: a store shifts out whole bytes, never all 64 bits.
  perStore = longest <= LONG_CODE_BITS ? std::min(MOST_PER_STORE, LONG_CODE_BITS / longest) : 0;
  mostBytesPerCode = (longest + 7) / 8 + 1;
}

template <unsigned PER_STORE>
__attribute__((always_inline)) inline void EntryEncoder::EncodeRun(const std::uint8_t* begin,
                                                                   const std::uint8_t* end) {
  std::uint8_t* out = data.data() + dataSize;
  std::uint64_t bits = accumulator;
  unsigned pending = pendingBits;
  const std::uint8_t* at = begin;
  if constexpr (PER_STORE > 1) {
    for (; end - at >= PER_STORE; at += PER_STORE) {
      for (unsigned i = 0; i < PER_STORE; ++i) {
        bits |= codeBits[at[i]] >> pending;
        pending += codeLengths[at[i]];
      }
      Store(out, bits, pending);
    }
  }
  for (; at != end; ++at) {
    const std::uint8_t byte = *at;
    if (PER_STORE == 0 && codeLengths[byte] == 0) {
      // Longer than the accumulator takes: in pieces of at most 56 bits.
      const BitCode& whole = codes[byte];
      for (unsigned first = 0; first < whole.Length(); first += LONG_CODE_BITS) {
        const unsigned count = std::min(LONG_CODE_BITS, whole.Length() - first);
        bits |= (whole.Bits(first, count) << (64 - count)) >> pending;
        pending += count;
        Store(out, bits, pending);
      }
      continue;
    }
    bits |= codeBits[byte] >> pending;
    pending += codeLengths[byte];
    Store(out, bits, pending);
  }
  dataSize = static_cast<std::size_t>(out - data.data());
  accumulator = bits;
  pendingBits = pending;
}

void EntryEncoder::EndEntry() {
  // The partial byte is already stored, its unused bits zero: counting it pads the entry.
  if (pendingBits != 0) {
    ++dataSize;
    accumulator = 0;
    pendingBits = 0;
  }
  offsets.push_back(relativeOffset);
  relativeOffset = DataBytes();
}

void EntryEncoder::MakeRoom(std::size_t inputBytes) {
  const std::size_t needed = dataSize + inputBytes * mostBytesPerCode + STORE_SLACK;
  if (data.size() < needed) {
    data.resize(std::max(needed, 2 * data.size()));
  }
}

// The loop shifts by variable counts at every code; where the processor has the BMI2
// shifts, a copy compiled for them is chosen when the program starts. (GCC only: clang 14
// cannot clone member functions.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("default", "bmi2")))
#endif
void EntryEncoder::EncodeEntries(std::span<const std::uint8_t> stream) {
  const std::uint8_t* at = stream.data();
  const std::uint8_t* const end = at + stream.size();
  while (at != end) {
    const std::size_t piece =
        std::min<std::size_t>(static_cast<std::size_t>(end - at), PIECE_BYTES);
    MakeRoom(piece);
    const std::uint8_t* const stop = at + piece;
    while (at != stop) {
      const auto* terminator = static_cast<const std::uint8_t*>(
          std::memchr(at, ENTRY_TERMINATOR, static_cast<std::size_t>(stop - at)));
      const std::uint8_t* runEnd = terminator != nullptr ? terminator + 1 : stop;
      switch (perStore) {
        case 4:
          EncodeRun<4>(at, runEnd);
          break;
        case 3:
          EncodeRun<3>(at, runEnd);
          break;
        case 2:
          EncodeRun<2>(at, runEnd);
          break;
        case 1:
          EncodeRun<1>(at, runEnd);
          break;
        default:
          EncodeRun<0>(at, runEnd);
          break;
      }
      if (terminator != nullptr) {
        EndEntry();
      }
      at = runEnd;
    }
  }
}

void EntryEncoder::TakeData() {
  takenBytes += dataSize;
  dataSize = 0;
}

}  // namespace quillory
