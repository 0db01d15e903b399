// Figures for the inflection step on one dictionary: recall of inflected forms, and the cost of
// a lookup beside a hit's, in process, in the same run.
//
//   - recall: the lines "form<TAB>base<TAB>regular|irregular" of FORMS (bench/inflection-forms
//     makes them from gcide's grammar notes), kept where the base is a headword (as typed or in
//     another case) and the form is not found by any fold; the share whose answer is Inflected
//     and holds the base, regular and irregular apart, with the first misses of each;
//   - time: a hit (a base, looked up as typed; and with exactOnly, which skips the search for
//     its other case forms), the base typed with a capital (answered by its case forms), an
//     inflected form, and a miss (the base with two
//     neighbouring letters in its middle swapped, kept where it is a miss: one edit, answered
//     with suggestions), with and without the inflection step, interleaved, each lookup timed
//     alone: median, 90th and 99th percentile and the most, in microseconds, and the ratio of
//     the medians to the hit's.
//
//   inflection_figures DICT FORMS [--languages LIST] [--timed N]
#include <quillory/reader.h>
#include <quillory/search.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quillory::Dictionary;
namespace search = quillory::search;
using Clock = std::chrono::steady_clock;

struct Form {
  std::string form;
  std::string base;
  bool regular = true;
};

std::vector<Form> ReadForms(const std::string& path) {
  std::vector<Form> forms;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Form form;
    std::string kind;
    if (std::getline(fields, form.form, '\t') && std::getline(fields, form.base, '\t') &&
        std::getline(fields, kind)) {
      form.regular = kind == "regular";
      forms.push_back(std::move(form));
    }
  }
  return forms;
}

bool Holds(const search::LookupAnswer& answer, const std::string& base) {
  const std::string folded = search::FoldText(base, false);
  for (const search::HeadwordHit& hit : answer.hits)
    if (search::FoldText(hit.headword, false) == folded)
      return true;
  return false;
}

struct Percentiles {
  double median = 0, p90 = 0, p99 = 0, most = 0;
};

Percentiles Of(std::vector<double> micros) {
  Percentiles p;
  if (micros.empty())
    return p;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double share) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(share * micros.size()))];
  };
  p.median = at(0.5);
  p.p90 = at(0.9);
  p.p99 = at(0.99);
  p.most = micros.back();
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: inflection_figures DICT FORMS [--languages LIST] [--timed N]\n");
    return 2;
  }
  std::string languagesText = "en_US";
  std::size_t timed = 2000;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--languages")
      languagesText = argv[i + 1];
    else if (option == "--timed")
      timed = std::stoul(argv[i + 1]);
  }
  auto dictionary = Dictionary::Open(argv[1]);
  if (!dictionary.Ok()) {
    std::fprintf(stderr, "%s\n", dictionary.Error().Describe().c_str());
    return 2;
  }
  search::Searcher searcher(dictionary.Value());
  auto languages = search::LanguagesNamed(languagesText);
  if (!languages.Ok() || !searcher.SetLanguages(languages.Value()).Ok()) {
    std::fprintf(stderr, "languages: %s\n",
                 languages.Ok() ? "?" : languages.Error().message.c_str());
    return 2;
  }
  search::LookupOptions folds;
  folds.inflections = false;
  auto lookup = [&](const std::string& word, const search::LookupOptions& options) {
    auto answer = searcher.Lookup(word, options);
    if (!answer.Ok()) {
      std::fprintf(stderr, "%s: %s\n", word.c_str(), answer.Error().Describe().c_str());
      std::exit(2);
    }
    return std::move(answer).Value();
  };
  const search::LookupOptions full;
  std::vector<Form> kept;
  std::size_t read = 0;
  for (Form& form : ReadForms(argv[2])) {
    ++read;
    const search::LookupAnswer base = lookup(form.base, folds);
    const bool baseIsHeadword =
        base.kind == search::MatchKind::Exact ||
        (base.kind == search::MatchKind::CaseFolded && Holds(base, form.base));
    if (baseIsHeadword && lookup(form.form, folds).kind == search::MatchKind::Suggested)
      kept.push_back(std::move(form));
  }
  std::printf("%s: %zu forms read, %zu kept (base a headword, form found by no fold)\n", argv[1],
              read, kept.size());
  for (const bool regular : {true, false}) {
    std::size_t total = 0;
    std::size_t found = 0;
    std::string misses;
    for (const Form& form : kept) {
      if (form.regular != regular)
        continue;
      ++total;
      const search::LookupAnswer answer = lookup(form.form, full);
      if (answer.kind == search::MatchKind::Inflected && Holds(answer, form.base))
        ++found;
      else if (misses.size() < 400)
        misses += " " + form.form + ">" + form.base;
    }
    std::printf("%-9s %6zu forms, %6zu answered with the base: %.1f%%\n  first misses:%s\n",
                regular ? "regular" : "irregular", total, found,
                total ? 100.0 * static_cast<double>(found) / static_cast<double>(total) : 0.0,
                misses.c_str());
  }
  // Timing: a hit, an inflected form and a miss, in turn.
  std::vector<double> hit, hitExact, hitOtherCase, inflected, miss, missWithout;
  std::vector<std::pair<double, std::string>> slowest;  // inflected forms by their time
  std::vector<double> unanswered, unansweredWithout;    // forms the step did not answer
  search::LookupOptions exactOnly;
  exactOnly.exactOnly = true;
  auto time = [&](const std::string& word, std::vector<double>& into,
                  const search::LookupOptions& options) {
    const auto start = Clock::now();
    const search::LookupAnswer answer = lookup(word, options);
    into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return answer.kind;
  };
  for (std::size_t i = 0; i < kept.size() && hit.size() < timed; ++i) {
    const Form& form = kept[(i * 7919) % kept.size()];
    std::string wrong = form.base;
    if (wrong.size() < 4)
      continue;
    std::swap(wrong[wrong.size() / 2 - 1], wrong[wrong.size() / 2]);
    if (wrong == form.base || lookup(wrong, full).kind != search::MatchKind::Suggested)
      continue;  // warms the path too; timed below
    time(form.base, hit, full);
    time(form.base, hitExact, exactOnly);
    std::string capital = form.base;
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    time(capital, hitOtherCase, full);
    if (time(form.form, inflected, full) != search::MatchKind::Inflected) {
      unanswered.push_back(inflected.back());  // a miss after all: suggestions, timed apart
      inflected.pop_back();
      time(form.form, unansweredWithout, folds);
    } else {
      slowest.emplace_back(inflected.back(), form.form);
    }
    time(wrong, miss, full);
    time(wrong, missWithout, folds);
  }
  const Percentiles h = Of(hit), e = Of(hitExact), c = Of(hitOtherCase), f = Of(inflected),
                    m = Of(miss), w = Of(missWithout), u = Of(unanswered),
                    uw = Of(unansweredWithout);
  std::printf("lookups timed: %zu of each, %zu inflected forms answered (microseconds)\n",
              hit.size(), inflected.size());
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f\n", "hit (the base)",
              h.median, h.p90, h.p99, h.most);
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f  (%.2f x a hit)\n",
              "hit, exactOnly", e.median, e.p90, e.p99, e.most, e.median / h.median);
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f  (%.2f x a hit)\n",
              "hit, typed capitalised", c.median, c.p90, c.p99, c.most, c.median / h.median);
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f  (%.1f x a hit)\n",
              "inflected form", f.median, f.p90, f.p99, f.most, f.median / h.median);
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f  (%.1f x a hit)\n",
              "miss with suggestions", m.median, m.p90, m.p99, m.most, m.median / h.median);
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f  (%.1f x a hit)\n",
              "miss, no inflection", w.median, w.p90, w.p99, w.most, w.median / h.median);
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f  (%.1f x a hit; %zu)\n",
              "form not answered", u.median, u.p90, u.p99, u.most, u.median / h.median,
              unanswered.size());
  std::printf("  %-22s median %8.1f  p90 %8.1f  p99 %8.1f  most %8.1f  (%.1f x a hit)\n",
              "the same, no inflection", uw.median, uw.p90, uw.p99, uw.most, uw.median / h.median);
  std::sort(slowest.rbegin(), slowest.rend());
  std::printf("  slowest inflected forms:");
  for (std::size_t i = 0; i < slowest.size() && i < 8; ++i)
    std::printf(" %s %.0f", slowest[i].second.c_str(), slowest[i].first);
  std::printf("\n");
  return 0;
}
