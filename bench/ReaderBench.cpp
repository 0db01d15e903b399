// The reader on a dictionary of a million entries compiled in memory, opened once from a
// mapped file: random lookups beside std::lower_bound over the same headwords held sorted in
// memory, and full decoding beside copying the same decoded bytes, so each figure has its
// peer in the same run.
#include <benchmark/benchmark.h>
#include <quillory/reader.h>
#include <quillory/search.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "job/CompileSource.h"

namespace quillory {
namespace {

constexpr std::size_t ENTRIES = 1'000'000;

// Words with Zipf-like frequencies, so definitions code like prose.
std::vector<std::string> Vocabulary(std::mt19937_64& random) {
  const std::string letters = "etaoinshrdlcumwfgypbvkjxqz";
  std::vector<std::string> words;
  for (int i = 0; i < 5000; ++i) {
    std::string word;
    for (std::uint64_t n = 2 + random() % 8; n != 0; --n) {
      // Skewed towards the common letters at the front of the list.
      const double unit = static_cast<double>(random() % 1000) / 1000.0;
      word += letters[static_cast<std::size_t>(unit * unit * letters.size())];
    }
    words.push_back(word);
  }
  return words;
}

struct Generated {
  std::string path;
  std::vector<std::string> headwords;  // in source order, the first of each repetition
  std::uint64_t decodedBytes = 0;      // headword + definition of every entry
};

// The source: random headwords of 3 to 12 letters, some capitalised, and definitions of 3 to
// 30 vocabulary words; written to a temporary file compiled by the real compiler.
const Generated& Dictionary1M() {
  static const Generated generated = [] {
    std::mt19937_64 random(11);
    const std::vector<std::string> vocabulary = Vocabulary(random);
    std::string source = "Generated\nA million random entries\n";
    Generated result;
    for (std::size_t i = 0; i < ENTRIES; ++i) {
      std::string headword;
      for (std::uint64_t n = 3 + random() % 10; n != 0; --n) {
        headword += static_cast<char>('a' + random() % 26);
      }
      if (random() % 8 == 0)
        headword[0] = static_cast<char>(headword[0] - 'a' + 'A');
      std::string definition;
      for (std::uint64_t n = 3 + random() % 28; n != 0; --n) {
        const double unit = static_cast<double>(random() % 100000) / 100000.0;
        if (!definition.empty())
          definition += ' ';
        definition += vocabulary[static_cast<std::size_t>(unit * unit * unit * vocabulary.size())];
      }
      source += headword + "\n" + definition + "\n";
      result.decodedBytes += headword.size() + definition.size();
      result.headwords.push_back(std::move(headword));
    }
    const std::vector<std::uint8_t> file = CompileSource(source, 0);
    // A name of this process's own: another run rewriting the file would end this one's mapping.
    result.path = (std::filesystem::temp_directory_path() /
                   ("quillory-reader-bench-" + std::to_string(getpid()) + ".dql"))
                      .string();
    std::FILE* out = std::fopen(result.path.c_str(), "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
      std::abort();
    }
    static const struct RemovedAtExit {
      ~RemovedAtExit() { std::remove(path.c_str()); }
      std::string path;
    } written{result.path};
    return result;
  }();
  return generated;
}

const Dictionary& Opened() {
  static const Dictionary dictionary = [] {
    auto opened = Dictionary::Open(Dictionary1M().path, FileAccess::Map);
    if (!opened.Ok())
      std::abort();
    return std::move(opened).Value();
  }();
  return dictionary;
}

// Random queries drawn from the headwords, fixed for every benchmark.
std::vector<std::string> Queries() {
  std::mt19937_64 random(5);
  std::vector<std::string> queries;
  for (int i = 0; i < 4096; ++i) {
    queries.push_back(Dictionary1M().headwords[random() % ENTRIES]);
  }
  return queries;
}

void BM_LookupRandomHeadwords(benchmark::State& state) {
  const Dictionary& dictionary = Opened();
  const std::vector<std::string> queries = Queries();
  std::size_t next = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    auto matches = dictionary.Find(queries[next++ % queries.size()]);
    found += matches.Value().size();
  }
  if (found < static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a headword was not found");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupRandomHeadwords);

// The peer: the same headwords decoded into memory and sorted, searched with lower_bound.
void BM_LookupPeerSortedVectorInMemory(benchmark::State& state) {
  std::vector<std::string> sorted = Dictionary1M().headwords;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<std::string> queries = Queries();
  std::size_t next = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string& query = queries[next++ % queries.size()];
    found += std::lower_bound(sorted.begin(), sorted.end(), query) != sorted.end();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupPeerSortedVectorInMemory);

// A misspelt headword (two neighbours swapped) looked for, then the nearest headwords found,
// as qlread does for a miss: its cost beside a hit's (BM_LookupRandomHeadwords).
void BM_MissWithSuggestions(benchmark::State& state) {
  const Dictionary& dictionary = Opened();
  const search::Searcher searcher(dictionary);
  std::vector<std::string> misspelt = Queries();
  for (std::string& word : misspelt)
    std::swap(word[1], word[2]);
  std::size_t next = 0;
  std::size_t suggested = 0;
  for (auto _ : state) {
    const std::string& word = misspelt[next++ % misspelt.size()];
    if (!dictionary.Find(word).Value().empty())
      continue;
    suggested += searcher.Suggest(word, 5).Value().size();
  }
  if (suggested == 0)
    state.SkipWithError("nothing was suggested");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MissWithSuggestions);

void BM_OpenMapped(benchmark::State& state) {
  const std::string& path = Dictionary1M().path;
  for (auto _ : state) {
    auto opened = Dictionary::Open(path);
    benchmark::DoNotOptimize(opened.Ok());
  }
}
BENCHMARK(BM_OpenMapped);

void BM_DecodeEveryEntry(benchmark::State& state) {
  const Dictionary& dictionary = Opened();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto visited = dictionary.ForEach(dictionary.All(), [&](std::uint32_t, const EntryView& entry) {
      bytes += entry.headword.size() + entry.definition.size();
      return true;
    });
    if (!visited.Ok())
      state.SkipWithError(visited.Error().Describe().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DecodeEveryEntry)->Unit(benchmark::kMillisecond);

// The entries streamed into a sink that only counts, as qlread --dump hands them on.
void BM_StreamEveryEntry(benchmark::State& state) {
  const Dictionary& dictionary = Opened();
  struct Counter : EntrySink {
    bool Write(EntryPart, std::string_view piece) override {
      bytes += piece.size();
      return true;
    }
    std::uint64_t bytes = 0;
  } counter;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < dictionary.EntryCount(); ++i) {
      auto streamed = dictionary.StreamEntry(i, counter);
      if (!streamed.Ok())
        state.SkipWithError(streamed.Error().Describe().c_str());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(counter.bytes));
}
BENCHMARK(BM_StreamEveryEntry)->Unit(benchmark::kMillisecond);

// The peer: copying the same amount of decoded text, from memory that already holds it.
void BM_DecodePeerCopyOfTheText(benchmark::State& state) {
  const std::string text(Dictionary1M().decodedBytes, 'x');
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::copy(text.begin(), text.end(), copy.begin());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodePeerCopyOfTheText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory
