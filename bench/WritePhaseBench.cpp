// The Write phase beside a plain copy of the scratch files it reads, to a scratch file of the
// same size, in the same run.
#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "dictfile/DictionaryWriter.h"
#include "io/ChunkBuffer.h"
#include "io/ReadChunks.h"

namespace quillory::bench {
namespace {

void ReportCoded(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Coded().bytes));
}

void BM_WritePhase(benchmark::State& state) {
  Prepare();
  CodedFiles& coded = Coded();
  const DictionaryHead head{0, coded.entryCount, "Generated dictionary", "For timing"};
  for (auto _ : state) {
    StdioFile output = StdioFile::CreateScratch();
    WriteDictionaryFile(head, coded.tree, coded.offsets, coded.data, output);
  }
  ReportCoded(state);
}
BENCHMARK(BM_WritePhase)->Unit(benchmark::kMillisecond);

void BM_CopyScratchFiles(benchmark::State& state) {
  Prepare();
  CodedFiles& coded = Coded();
  ChunkBuffer chunk;
  for (auto _ : state) {
    StdioFile output = StdioFile::CreateScratch();
    for (StdioFile* file : {&coded.tree, &coded.offsets, &coded.data}) {
      ReadChunks(*file, chunk, [&](std::span<const std::uint8_t> part) { output.Write(part); });
    }
    output.Flush();
  }
  ReportCoded(state);
}
BENCHMARK(BM_CopyScratchFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory::bench
