// Figures for the search library on one dictionary, each beside its peer in the same run:
//
//   - spelling recall: one-edit misspellings of random headwords (a character left out, added,
//     replaced, or two swapped; at the first, the second or a later character; added and
//     replacing characters drawn from the dictionary's own), seeded; the share whose intended
//     headword is among the five suggestions, by kind and place;
//   - a miss with suggestions beside a hit, in process (median microseconds);
//   - the substring, suffix and re strategies over every headword beside grep over a file of
//     the same headwords (grep -c -i -F, -c -i -E 'x$', -c -i -E);
//   - with --source, definition search beside grep -F -c over the source.
//
//   search_figures DICT [--misspellings N] [--seed S] [--source FILE] [--skip-grep]
//                  [--threads N]   (the Searcher's threads for scans, as qlread's: 4)
#include <quillory/reader.h>
#include <quillory/search.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/SourceGenerator.h"
#include "support/Utf8Characters.h"

namespace {

using quillory::Dictionary;
using quillory::testing::JoinCharacters;
using quillory::testing::Random;
using quillory::testing::Utf8Characters;
namespace search = quillory::search;
using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes to the system time, so a difference taken here cannot
// go negative.
double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes a copy, so the caller's times keep their order. An even count gives the upper of the two
// middle values: index 2 of four.
double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Wall time of a shell command, best of three (the page cache warm after the first). Its
// output goes to a file: GNU grep stops at the first match when it writes to /dev/null.
double TimeCommand(const std::string& command, const std::string& output) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    if (std::system((command + " > " + output).c_str()) == -1)
      return -1;
    best = std::min(best, Seconds(start));
  }
  return best;
}

// Inside single quotes the shell gives no character a special meaning except the quote itself.
// That one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  return quoted + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: search_figures DICT [--misspellings N] [--seed S] [--source FILE]\n");
    return 2;
  }
  std::string path = argv[1];
  std::size_t misspellings = 4000;
  std::uint64_t seed = 2029;
  std::string sourcePath;
  bool grep = true;
  unsigned threads = 4;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--misspellings" && i + 1 < argc)
      misspellings = std::stoul(argv[++i]);
    else if (option == "--seed" && i + 1 < argc)
      seed = std::stoull(argv[++i]);
    else if (option == "--source" && i + 1 < argc)
      sourcePath = argv[++i];
    else if (option == "--skip-grep")
      grep = false;
    else if (option == "--threads" && i + 1 < argc)
      threads = static_cast<unsigned>(std::stoul(argv[++i]));
  }
  auto opened = Dictionary::Open(path);
  if (!opened.Ok()) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), opened.Error().Describe().c_str());
    return 2;
  }
  const Dictionary& dictionary = opened.Value();
  const search::Searcher searcher(dictionary, threads);
  const search::Encoding encoding = search::EncodingOf(dictionary.Info());

  // Every headword, UTF-8, copies left out; the characters they use, by count.
  std::vector<std::string> headwords;
  std::map<std::string, std::uint64_t> characterCounts;
  auto start = Clock::now();
  auto read =
      dictionary.ForEachHeadword(dictionary.All(), [&](std::uint32_t, std::string_view stored) {
        if (!stored.empty() && stored.back() == ' ')
          return true;
        auto text = search::ToUtf8(encoding, stored);
        if (!text.Ok())
          return true;
        headwords.push_back(std::move(text).Value());
        return true;
      });
  if (!read.Ok()) {
    std::fprintf(stderr, "%s\n", read.Error().Describe().c_str());
    return 2;
  }
  std::printf("dictionary: %s, %u entries, %zu headwords (read in %.2f s)\n", path.c_str(),
              dictionary.EntryCount(), headwords.size(), Seconds(start));
  Random random(seed);
  for (int i = 0; i < 20000; ++i) {
    for (const std::string& c : Utf8Characters(headwords[random.Below(headwords.size())]))
      ++characterCounts[c];
  }
  std::vector<std::string> alphabet;
  for (const auto& [character, count] : characterCounts) {
    if (character != " ")
      alphabet.push_back(character);
  }

  // Spelling recall, by kind and place.
  const char* kinds[] = {"left out", "added", "replaced", "swapped"};
  std::uint64_t tried[4][3] = {};
  std::uint64_t found[4][3] = {};
  std::vector<double> missMicros;
  std::vector<double> hitMicros;
  std::size_t made = 0;
  while (made < misspellings) {
    const std::string& intended = headwords[random.Below(headwords.size())];
    std::vector<std::string> characters = Utf8Characters(intended);
    if (characters.size() < 3)
      continue;
    const std::size_t kind = made % 4;
    const std::size_t place = (made / 4) % 3;
    std::size_t at = place < 2 ? place : 2 + random.Below(characters.size() - 2);
    const std::string letter = alphabet[random.Below(alphabet.size())];
    switch (kind) {
      case 0:
        characters.erase(characters.begin() + static_cast<long>(at));
        break;
      case 1:
        characters.insert(characters.begin() + static_cast<long>(at), letter);
        break;
      case 2:
        if (characters[at] == letter)
          continue;
        characters[at] = letter;
        break;
      default:
        if (at + 1 >= characters.size())
          at = characters.size() - 2;
        if (characters[at] == characters[at + 1])
          continue;
        std::swap(characters[at], characters[at + 1]);
    }
    const std::string word = JoinCharacters(characters);
    const auto begin = Clock::now();
    auto answer = searcher.Lookup(word);
    const double micros = Seconds(begin) * 1e6;
    if (!answer.Ok()) {
      std::fprintf(stderr, "%s: %s\n", word.c_str(), answer.Error().Describe().c_str());
      return 2;
    }
    if (answer.Value().kind != search::MatchKind::Suggested)
      continue;  // the misspelling is a headword too (or folds to one)
    ++made;
    missMicros.push_back(micros);
    ++tried[kind][place];
    for (const search::Suggestion& suggestion : answer.Value().suggestions) {
      if (suggestion.headword == intended) {
        ++found[kind][place];
        break;
      }
    }
    // A hit beside it: the intended word itself.
    const auto hitBegin = Clock::now();
    auto hit = searcher.Lookup(intended);
    hitMicros.push_back(Seconds(hitBegin) * 1e6);
    if (!hit.Ok() || hit.Value().kind != search::MatchKind::Exact) {
      std::fprintf(stderr, "%s: not found as itself\n", intended.c_str());
      return 2;
    }
  }
  std::printf(
      "\nspelling recall: %zu one-edit misspellings (seed %llu), intended headword among 5 "
      "suggestions\n",
      made, static_cast<unsigned long long>(seed));
  std::printf("%-10s %8s %8s %8s %8s\n", "edit", "first", "second", "later", "all");
  std::uint64_t allTried = 0;
  std::uint64_t allFound = 0;
  for (int k = 0; k < 4; ++k) {
    std::printf("%-10s", kinds[k]);
    std::uint64_t kindTried = 0;
    std::uint64_t kindFound = 0;
    for (int p = 0; p < 3; ++p) {
      std::printf(" %7.1f%%", 100.0 * static_cast<double>(found[k][p]) /
                                  static_cast<double>(std::max<std::uint64_t>(1, tried[k][p])));
      kindTried += tried[k][p];
      kindFound += found[k][p];
    }
    std::printf(" %7.1f%%\n", 100.0 * static_cast<double>(kindFound) /
                                  static_cast<double>(std::max<std::uint64_t>(1, kindTried)));
    allTried += kindTried;
    allFound += kindFound;
  }
  std::printf("%-10s", "all");
  for (int p = 0; p < 3; ++p) {
    std::uint64_t t = 0;
    std::uint64_t f = 0;
    for (int k = 0; k < 4; ++k) {
      t += tried[k][p];
      f += found[k][p];
    }
    std::printf(" %7.1f%%", 100.0 * static_cast<double>(f) /
                                static_cast<double>(std::max<std::uint64_t>(1, t)));
  }
  std::printf(" %7.1f%%\n", 100.0 * static_cast<double>(allFound) /
                                static_cast<double>(std::max<std::uint64_t>(1, allTried)));
  const double miss = Median(missMicros);
  const double hit = Median(hitMicros);
  std::sort(missMicros.begin(), missMicros.end());
  std::printf(
      "\nin process: a hit %.1f us, a miss with suggestions %.1f us (median; 90th %.1f, "
      "99th %.1f, most %.1f): %.1f x the hit\n",
      hit, miss, missMicros[missMicros.size() * 9 / 10], missMicros[missMicros.size() * 99 / 100],
      missMicros.back(), miss / hit);

  if (!grep)
    return 0;
  // Strategies over every headword beside grep over a file of the same headwords.
  char folder[] = "/tmp/search-figures-XXXXXX";
  if (mkdtemp(folder) == nullptr)
    return 2;
  const std::string listPath = std::string(folder) + "/headwords.txt";
  const std::string outputPath = std::string(folder) + "/output.txt";
  {
    std::ofstream list(listPath);
    for (const std::string& headword : headwords)
      list << headword << '\n';
  }
  struct Scan {
    search::Strategy strategy;
    std::string pattern;
    std::string grepCommand;
  };
  // Patterns taken from the data: a piece of a random headword's middle, and of its end.
  std::string middle;
  std::string ending;
  while (middle.empty() || ending.empty()) {
    const std::vector<std::string> c = Utf8Characters(headwords[random.Below(headwords.size())]);
    if (c.size() < 6)
      continue;
    middle = JoinCharacters({c.begin() + 2, c.begin() + 5});
    ending = JoinCharacters({c.end() - 3, c.end()});
  }
  const std::vector<Scan> scans = {
      {search::Strategy::Substring, middle, "grep -c -i -F " + ShellQuoted(middle)},
      {search::Strategy::Suffix, ending, "grep -c -i -E " + ShellQuoted(ending + "$")},
      {search::Strategy::Re, "^" + Utf8Characters(middle)[0] + ".*" + ending + "$",
       "grep -c -i -E " + ShellQuoted("^" + Utf8Characters(middle)[0] + ".*" + ending + "$")},
      {search::Strategy::Re, "(ou|ea)[a-z]+ly$",
       "grep -c -i -E " + ShellQuoted("(ou|ea)[a-z]+ly$")},
  };
  {
    // The first scan of a Searcher makes its table of headwords: timed alone, on a new one.
    const search::Searcher fresh(dictionary, threads);
    const auto begin = Clock::now();
    auto hits = fresh.Match(scans[0].strategy, scans[0].pattern, 0);
    if (!hits.Ok())
      return 2;
    std::printf(
        "first scan of a Searcher (%s %s, the table of headwords made, %u threads): "
        "%.3f s\n",
        std::string(search::StrategyName(scans[0].strategy)).c_str(), scans[0].pattern.c_str(),
        threads, Seconds(begin));
  }
  std::printf(
      "\nstrategies over %zu headwords beside grep over a file of them (best of 3, the "
      "table of headwords made; seconds)\n",
      headwords.size());
  std::printf("%-10s %-22s %8s %8s %8s %6s\n", "strategy", "pattern", "found", "search", "grep",
              "ratio");
  for (const Scan& scan : scans) {
    double best = 1e9;
    std::size_t count = 0;
    for (int run = 0; run < 3; ++run) {
      const auto begin = Clock::now();
      auto hits = searcher.Match(scan.strategy, scan.pattern, 0);
      best = std::min(best, Seconds(begin));
      if (!hits.Ok()) {
        std::fprintf(stderr, "%s\n", hits.Error().Describe().c_str());
        return 2;
      }
      count = hits.Value().size();
    }
    const double grepSeconds = TimeCommand(scan.grepCommand + " " + listPath, outputPath);
    std::printf("%-10s %-22s %8zu %8.3f %8.3f %6.2f\n",
                std::string(search::StrategyName(scan.strategy)).c_str(), scan.pattern.c_str(),
                count, best, grepSeconds, best / grepSeconds);
  }
  if (!sourcePath.empty()) {
    std::printf("\ndefinition search beside grep -F -c over the source (best of 3, seconds)\n");
    for (const std::string& text : {std::string("ablo"), middle, std::string("zqx")}) {
      double best = 1e9;
      std::uint32_t count = 0;
      for (int run = 0; run < 3; ++run) {
        const auto begin = Clock::now();
        auto found =
            searcher.SearchDefinitions(text, {}, [](const search::DefinitionHit&) { return true; });
        best = std::min(best, Seconds(begin));
        count = found.Ok() ? found.Value() : 0;
      }
      const double grepSeconds =
          TimeCommand("grep -F -c " + ShellQuoted(text) + " " + sourcePath, outputPath);
      std::printf("%-22s found %8u  search %8.3f  grep %8.3f  ratio %6.2f\n", text.c_str(), count,
                  best, grepSeconds, best / grepSeconds);
    }
  }
  std::remove(listPath.c_str());
  std::remove(outputPath.c_str());
  rmdir(folder);
  return 0;
}
