// EntrySorter beside the plain ordered-map sorter on the same generated sources, read from
// the same scratch file and written to a scratch file, so their times compare directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "io/LineReader.h"
#include "io/StdioFile.h"
#include "sort/EntrySorter.h"
#include "support/PlainEntrySorter.h"

namespace quillory {
namespace {

// Random 3-12 letter headwords of both cases and 2-8 word definitions, as bench/make_source.py
// writes them; with `distinct` non-zero, the headwords are drawn from that many instead, so
// each comes back entries/distinct times.
struct Source {
  StdioFile file;
  std::uint64_t bytes;
};

Source& SourceFor(std::int64_t entries, std::int64_t distinct) {
  static std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<Source>> made;
  auto& source = made[{entries, distinct}];
  if (source) {
    return *source;
  }
  std::mt19937_64 random(static_cast<std::uint64_t>(entries * 31 + distinct));
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  auto word = [&](std::size_t low, std::size_t high, std::size_t alphabet) {
    std::string text(low + random() % (high - low + 1), ' ');
    for (char& c : text) {
      c = letters[random() % alphabet];
    }
    return text;
  };
  std::vector<std::string> pool;
  for (std::int64_t i = 0; i < distinct; ++i) {
    pool.push_back(word(3, 12, 52));
  }
  std::string body;
  for (std::int64_t i = 0; i < entries; ++i) {
    body += pool.empty() ? word(3, 12, 52) : pool[random() % pool.size()];
    body += '\n';
    for (std::uint64_t w = 2 + random() % 7; w != 0; --w) {
      body += word(2, 9, 26);
      body += w == 1 ? '\n' : ' ';
    }
  }
  StdioFile file = StdioFile::CreateScratch();
  file.Write({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  file.Flush();
  source = std::make_unique<Source>(Source{std::move(file), body.size()});
  return *source;
}

void Report(benchmark::State& state, const Source& source) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.bytes));
  state.counters["entries/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

// Arguments: entries, -i (0 or 1), distinct headwords (0: all random).
void BM_EntrySorter(benchmark::State& state) {
  Source& source = SourceFor(state.range(0), state.range(2));
  for (auto _ : state) {
    source.file.Rewind();
    StdioFile sorted = StdioFile::CreateScratch();
    LineReader lines(source.file);
    const EntrySorter sorter(lines, sorted, static_cast<std::int32_t>(state.range(1)));
    benchmark::DoNotOptimize(sorter.StreamBytes());
  }
  Report(state, source);
}

void BM_PlainMapSorter(benchmark::State& state) {
  Source& source = SourceFor(state.range(0), state.range(2));
  for (auto _ : state) {
    source.file.Rewind();
    StdioFile sorted = StdioFile::CreateScratch();
    LineReader lines(source.file);
    std::vector<std::string> all;
    while (!lines.AtEnd()) {
      lines.ReadLine(all.emplace_back());
    }
    const std::string stream = testing::PlainSortedStream(all, state.range(1) != 0);
    sorted.Write({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()});
    sorted.Flush();
    benchmark::DoNotOptimize(stream.size());
  }
  Report(state, source);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"entries", "i", "distinct"})->Unit(benchmark::kMillisecond);
  for (const std::int64_t entries : {200000, 2000000}) {
    for (const std::int64_t ignoreCase : {0, 1}) {
      bench->Args({entries, ignoreCase, 0});
    }
  }
  // A thousand copies of each headword: the plain map's probing grows with the square.
  bench->Args({20000, 0, 20})->Args({20000, 1, 20});
}

BENCHMARK(BM_EntrySorter)->Apply(Sizes);
BENCHMARK(BM_PlainMapSorter)->Apply(Sizes);

}  // namespace
}  // namespace quillory
