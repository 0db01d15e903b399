// The Sort phase on the generated source beside the plain ordered-map sorter, and its radix
// sort beside std::sort on the same records, each on the same data in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BenchData.h"
#include "io/LineReader.h"
#include "sort/LargeBlock.h"
#include "sort/RecordKeys.h"
#include "sort/SortEntries.h"
#include "sort/SortedOrder.h"
#include "support/PlainEntrySorter.h"

namespace quillory::bench {
namespace {

void ReportSource(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Source().size()));
  state.counters["entries"] = static_cast<double>(SourceLines().size() / 2);
}

// Argument: -i (0 or 1).
void BM_SortPhase(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    SourceFile().Rewind();
    StdioFile sorted = StdioFile::CreateScratch();
    LineReader lines(SourceFile());
    std::string header;
    lines.ReadLine(header);
    lines.ReadLine(header);
    const SortSummary summary = SortEntries(lines, sorted, state.range(0) != 0);
    benchmark::DoNotOptimize(summary.streamBytes);
  }
  ReportSource(state);
}
BENCHMARK(BM_SortPhase)->ArgName("i")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The model: every line read, then an ordered map with the predicate, written whole.
void BM_PlainMapSortPhase(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    SourceFile().Rewind();
    StdioFile sorted = StdioFile::CreateScratch();
    LineReader lines(SourceFile());
    std::vector<std::string> all;
    while (!lines.AtEnd()) {
      lines.ReadLine(all.emplace_back());
    }
    all.erase(all.begin(), all.begin() + 2);
    const std::string stream = testing::PlainSortedStream(all, state.range(0) != 0);
    sorted.Write(AsBytes(stream));
    sorted.Flush();
  }
  ReportSource(state);
}
BENCHMARK(BM_PlainMapSortPhase)->ArgName("i")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The sorted stream's records in a random order, as the sort finds them.
struct ShuffledRecords {
  std::vector<std::uint8_t> bytes;
  std::vector<SortItem> items;
};

const ShuffledRecords& Shuffled(bool ignoreCase) {
  static ShuffledRecords made[2];
  ShuffledRecords& records = made[ignoreCase ? 1 : 0];
  if (records.items.empty()) {
    const std::string& stream = SortedStream();
    records.bytes.assign(stream.begin(), stream.end());
    records.bytes.resize(stream.size() + LargeBlock::SLACK_BYTES);
    for (std::size_t at = 0; at < stream.size(); at = stream.find('\xFF', at) + 1) {
      const std::uint8_t* key = records.bytes.data() + at;
      records.items.push_back({ignoreCase ? KeyWord32<true>(key) : KeyWord32<false>(key),
                               static_cast<std::uint32_t>(at)});
    }
    std::shuffle(records.items.begin(), records.items.end(), std::mt19937(7));
  }
  return records;
}

// Times sort(items, records, ignoreCase) on a fresh copy of the shuffled items each round
// (argument: -i, 0 or 1).
template <class Sort>
void TimeSorts(benchmark::State& state, Sort&& sort) {
  Prepare();
  const bool ignoreCase = state.range(0) != 0;
  const ShuffledRecords& records = Shuffled(ignoreCase);
  std::vector<SortItem> items;
  for (auto _ : state) {
    state.PauseTiming();
    items = records.items;
    state.ResumeTiming();
    sort(items, records.bytes.data(), ignoreCase);
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.items.size()));
}

void BM_RadixSortRecords(benchmark::State& state) {
  TimeSorts(state, [](std::vector<SortItem>& items, const std::uint8_t* records, bool ignoreCase) {
    benchmark::DoNotOptimize(SortRecords(items, records, ignoreCase).size());
  });
}
BENCHMARK(BM_RadixSortRecords)->ArgName("i")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// std::sort on the same items: the cached four bytes first, then the keys a word at a time,
// as a comparison sort on prefixes does best.
template <bool FOLD>
void StdSort(std::vector<SortItem>& items, const std::uint8_t* records) {
  std::sort(items.begin(), items.end(), [records](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    const int order = (a.prefix & 0xFF) == 0
                          ? 0
                          : CompareKeysFrom<FOLD>(records + a.offset, records + b.offset, 4);
    return order < 0 || (order == 0 && a.offset < b.offset);
  });
}

void BM_StdSortRecords(benchmark::State& state) {
  TimeSorts(state, [](std::vector<SortItem>& items, const std::uint8_t* records, bool ignoreCase) {
    if (ignoreCase) {
      StdSort<true>(items, records);
    } else {
      StdSort<false>(items, records);
    }
  });
}
BENCHMARK(BM_StdSortRecords)->ArgName("i")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory::bench
