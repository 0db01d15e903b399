// The entry encoder beside the one-bit-per-call coder on the same generated sorted stream and
// code table, so their throughputs compare directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "huffman/EntryEncoder.h"
#include "huffman/HuffmanTree.h"
#include "support/PlainEntryEncoder.h"

namespace quillory {
namespace {

// About 16 MiB of entries with English-like letter frequencies, as a sorted stream.
const std::string& Stream() {
  static const std::string stream = [] {
    std::mt19937_64 random(3);
    // A character's repetitions are its weight, since each draw picks a position in this string.
    const std::string letters = "eeeeeeeeeeeetttttttttaaaaaaaaoooooooiiiiiiinnnnnnnsssssshhhhhh"
                                "rrrrrrddddllllcccuuummwwffggyyppbbvkjxqz     ,.ABCDE";
    std::string text;
    // The size is tested only between entries, so the last one is whole. An entry takes 15 to 83
    // bytes (3 to 12 letters, a zero, 10 to 69 letters, 0xFF), so the stream runs at most 82 bytes
    // over.
    while (text.size() < (16U << 20)) {
      for (std::uint64_t n = 3 + random() % 10; n != 0; --n) {
        text += letters[random() % letters.size()];
      }
      // Zero ends the headword and 0xFF the entry. Neither occurs in letters, so drawn text cannot
      // be taken for a separator.
      text += '\0';
      for (std::uint64_t n = 10 + random() % 60; n != 0; --n) {
        text += letters[random() % letters.size()];
      }
      text += '\xFF';
    }
    return text;
  }();
  return stream;
}

const CodeTable& Codes() {
  static const CodeTable codes = [] {
    ByteFrequencies counts{};
    // Counting the very stream that is encoded later gives every byte the encoders meet a nonzero
    // count, the two separators included.
    CountFrequencies({reinterpret_cast<const std::uint8_t*>(Stream().data()), Stream().size()},
                     counts);
    return AssignCodes(HuffmanTree::BuildTree(counts).Root());
  }();
  return codes;
}

void BM_EntryEncoder(benchmark::State& state) {
  const std::string& stream = Stream();
  for (auto _ : state) {
    // A new encoder for each iteration, so that coded output does not pile up from one to the
    // next.
    EntryEncoder encoder(Codes());
    encoder.EncodeEntries({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()});
    benchmark::DoNotOptimize(encoder.Data().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_EntryEncoder)->Unit(benchmark::kMillisecond);

void BM_PlainEntryEncoder(benchmark::State& state) {
  const std::string& stream = Stream();
  for (auto _ : state) {
    const testing::PlainCoding coding = testing::PlainEncode(Codes(), stream);
    benchmark::DoNotOptimize(coding.data.data());
  }
  // The rate is in bytes of the uncoded stream, as in BM_EntryEncoder, so the two figures share
  // one unit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_PlainEntryEncoder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory
