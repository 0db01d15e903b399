// The Compress phase and its two passes over the sorted stream, each beside its plain model
// on the same stream in the same run: frequency counting beside one table counted a byte at a
// time, entry encoding beside the coder that writes one bit per call.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchData.h"
#include "huffman/ByteFrequencies.h"
#include "huffman/EntryEncoder.h"
#include "huffman/HuffmanEncoder.h"
#include "io/ChunkBuffer.h"
#include "io/ReadChunks.h"
#include "support/PlainEntryEncoder.h"

namespace quillory::bench {
namespace {

void ReportStream(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SortedStream().size()));
}

void BM_CountFrequencies(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    ByteFrequencies counts{};
    CountFrequencies(AsBytes(SortedStream()), counts);
    benchmark::DoNotOptimize(counts.data());
  }
  ReportStream(state);
}
BENCHMARK(BM_CountFrequencies)->Unit(benchmark::kMillisecond);

void BM_CountFrequenciesOneTable(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    ByteFrequencies counts{};
    for (const char byte : SortedStream()) {
      ++counts[static_cast<std::uint8_t>(byte)];
    }
    benchmark::DoNotOptimize(counts.data());
  }
  ReportStream(state);
}
BENCHMARK(BM_CountFrequenciesOneTable)->Unit(benchmark::kMillisecond);

void BM_EntryEncoder(benchmark::State& state) {
  Prepare();
  const auto stream = AsBytes(SortedStream());
  for (auto _ : state) {
    EntryEncoder encoder(Codes());
    // In chunks, as the Compress phase hands them over, the coded bytes taken each time.
    for (std::size_t at = 0; at < stream.size(); at += CHUNK_BYTES) {
      encoder.EncodeEntries(stream.subspan(at, std::min(CHUNK_BYTES, stream.size() - at)));
      benchmark::DoNotOptimize(encoder.Data().data());
      encoder.TakeData();
      encoder.Offsets().clear();
    }
  }
  ReportStream(state);
}
BENCHMARK(BM_EntryEncoder)->Unit(benchmark::kMillisecond);

void BM_PlainEntryEncoder(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    const testing::PlainCoding coding = testing::PlainEncode(Codes(), SortedStream());
    benchmark::DoNotOptimize(coding.data.data());
  }
  ReportStream(state);
}
BENCHMARK(BM_PlainEntryEncoder)->Unit(benchmark::kMillisecond);

// The whole phase, from the sorted scratch file to the three it fills.
void BM_CompressPhase(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    StdioFile tree = StdioFile::CreateScratch();
    StdioFile offsets = StdioFile::CreateScratch();
    StdioFile data = StdioFile::CreateScratch();
    EncodeSortedEntries(SortedFile(), tree, offsets, data, 0);
  }
  ReportStream(state);
}
BENCHMARK(BM_CompressPhase)->Unit(benchmark::kMillisecond);

// What the phase cannot do without: reading the sorted file twice and writing as many
// bytes as it writes.
void BM_CompressPhaseFileWork(benchmark::State& state) {
  Prepare();
  ChunkBuffer chunk;
  for (auto _ : state) {
    std::uint64_t read = 0;
    for (int pass = 0; pass < 2; ++pass) {
      ReadChunks(SortedFile(), chunk,
                 [&](std::span<const std::uint8_t> part) { read += part.size(); });
    }
    StdioFile written = StdioFile::CreateScratch();
    for (std::uint64_t left = Coded().bytes; left != 0;) {
      const std::size_t piece = std::min<std::uint64_t>(left, chunk.Size());
      written.Write(chunk.Span().first(piece));
      left -= piece;
    }
    written.Flush();
    benchmark::DoNotOptimize(read);
  }
  ReportStream(state);
}
BENCHMARK(BM_CompressPhaseFileWork)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory::bench
