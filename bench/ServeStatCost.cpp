// What qlserve's look at the file on each command costs (Database::Acquire: a stat of the file,
// then the open copy under a lock), beside what a command costs without it, in one run over
// one dictionary (bench/serve-figures runs it, bench/RESULTS.md records it).
//
//   serve_stat_cost DICT.dql WORDS-FILE [ROUNDS]
//
// Prints, per command, in nanoseconds: a DEFINE answered in process (ProtocolSession, which
// acquires the database once), Acquire alone, and the lock and shared copy that remain of it
// without the stat (what a file watcher such as inotify would leave: it sets a flag, which
// each command reads beside them); then the DEFINE's cost with the stat against without it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Databases.h"
#include "server/Protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quillory::server;

// Nanoseconds per call of step, over rounds calls.
template <typename Step>
double NanosEach(std::size_t rounds, Step&& step) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < rounds; ++i)
    step(i);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
         static_cast<double>(rounds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: serve_stat_cost DICT.dql WORDS-FILE [ROUNDS]\n");
    return 2;
  }
  const std::size_t rounds = argc > 3 ? std::stoul(argv[3]) : 200000;
  std::vector<std::string> words;
  std::ifstream file(argv[2]);
  for (std::string word; std::getline(file, word);)
    words.push_back(word);
  if (words.empty()) {
    std::fprintf(stderr, "serve_stat_cost: no words in %s\n", argv[2]);
    return 2;
  }
  Databases databases({DatabaseSource{"bench", argv[1]}});
  if (auto opened = databases.OpenAll(); !opened) {
    std::fprintf(stderr, "serve_stat_cost: %s\n", opened.Error().Describe().c_str());
    return 1;
  }
  Limits limits;
  limits.maxQueries = SIZE_MAX;  // one session answers every round
  ProtocolSession session(databases, limits, ServerIdentity{"bench", "0"}, "<0@bench>");
  std::vector<std::string> lines;
  for (const auto& word : words)
    lines.push_back("DEFINE bench \"" + word + "\"");
  std::size_t bytes = 0;
  auto define = [&](std::size_t i) {
    bytes += session.Answer(lines[i % lines.size()]).text.size();
  };
  const Database& database = *databases.Current()->front();
  auto acquire = [&](std::size_t) { bytes += database.Acquire().Ok(); };
  // The rest of Acquire without the stat: the lock and the copy of the open database.
  std::mutex mutex;
  const std::shared_ptr<const OpenDatabase> open = database.Acquire().Value();
  auto none = [&](std::size_t) {
    std::lock_guard lock(mutex);
    std::shared_ptr<const OpenDatabase> copy = open;
    bytes += copy != nullptr;
  };
  NanosEach(rounds / 10, define);  // warm: the pages of the file the words touch
  const double defineNanos = NanosEach(rounds, define);
  const double acquireNanos = NanosEach(rounds, acquire);
  const double noneNanos = NanosEach(rounds, none);
  const double withoutStat = defineNanos - acquireNanos + noneNanos;
  std::printf(
      "define_ns %.0f acquire_ns %.0f without_stat_ns %.0f define_without_stat_ns %.0f "
      "ratio %.4f bytes %zu\n",
      defineNanos, acquireNanos, noneNanos, withoutStat, defineNanos / withoutStat, bytes);
  return 0;
}
