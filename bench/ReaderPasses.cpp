// A worker for bench/compare-readers: opens one dictionary once, mapped, then runs one timed
// pass for each line read from standard input and prints the pass's CPU time in nanoseconds
// and what it did (lookups made, or decoded bytes), one line per pass. Several workers built
// from different versions of the reader, given passes in turn by the script, meet the
// machine's load alike, which back-to-back benchmark runs on a shared machine do not.
//
//   reader_passes DICTIONARY lookup|decode
#include <quillory/reader.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int LOOKUPS_PER_PASS = 100'000;

double CpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[2] : "";
  if (mode != "lookup" && mode != "decode") {
    std::fprintf(stderr, "usage: reader_passes DICTIONARY lookup|decode\n");
    return 2;
  }
  auto opened = quillory::Dictionary::Open(argv[1], quillory::FileAccess::Map);
  if (!opened.Ok()) {
    std::fprintf(stderr, "reader_passes: %s\n", opened.Error().Describe().c_str());
    return 1;
  }
  const quillory::Dictionary& dictionary = opened.Value();
  // Queries: headwords drawn at random (without a copy's spaces, as a user types them).
  std::vector<std::string> queries;
  if (mode == "lookup") {
    std::vector<std::string> headwords;
    auto visited =
        dictionary.ForEachHeadword(dictionary.All(), [&](std::uint32_t, std::string_view headword) {
          headwords.emplace_back(headword.substr(0, headword.find_last_not_of(' ') + 1));
          return true;
        });
    if (!visited.Ok() || headwords.empty()) {
      std::fprintf(stderr, "reader_passes: no headwords to look for\n");
      return 1;
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 4096; ++i) {
      queries.push_back(headwords[random() % headwords.size()]);
    }
  }
  std::size_t next = 0;
  std::uint64_t missed = 0;
  for (std::string line; std::getline(std::cin, line);) {
    std::uint64_t done = 0;
    const double start = CpuNanoseconds();
    if (mode == "lookup") {
      for (int i = 0; i < LOOKUPS_PER_PASS; ++i) {
        auto found = dictionary.Find(queries[next++ % queries.size()]);
        missed += !found.Ok() || found.Value().empty();
      }
      done = LOOKUPS_PER_PASS;
    } else {
      auto visited = dictionary.ForEach(dictionary.All(), [&](std::uint32_t, const auto& entry) {
        done += entry.headword.size() + entry.definition.size();
        return true;
      });
      if (!visited.Ok()) {
        std::fprintf(stderr, "reader_passes: %s\n", visited.Error().Describe().c_str());
        return 1;
      }
    }
    const double spent = CpuNanoseconds() - start;
    std::printf("%.0f %llu\n", spent, static_cast<unsigned long long>(done));
    std::fflush(stdout);
  }
  if (missed != 0) {
    std::fprintf(stderr, "reader_passes: %llu lookups found nothing\n",
                 static_cast<unsigned long long>(missed));
    return 1;
  }
  return 0;
}
