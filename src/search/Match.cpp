// Searcher::Match: each strategy as its row of the table (Strategies.h) says.
#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "search/Encodings.h"
#include "search/SearcherState.h"
#include "search/Stopping.h"
#include "search/Strategies.h"
#include "search/Unicode.h"

namespace quillory::search {
namespace {

// The table's lines a test finds, in order, at most most: one pass of memmem or RE2 over the
// joined text (or the test of each line), then the headwords kept apart tested one by one.
Result<std::vector<std::size_t>> TableLines(const HeadwordLines& table, const HeadwordTest& test,
                                            std::size_t most, std::stop_token stop) {
  std::vector<std::size_t> lines;
  StopCheck stopCheck(stop, STOP_CHECK_NARROWINGS);
  auto full = [&] { return lines.size() >= most; };
  // The lines left empty for the headwords kept apart: what matches them there is not theirs.
  auto add = [&](std::size_t line) {
    if (!table.IsApart(line))
      lines.push_back(line);
  };
  const std::string_view text = table.Text();
  if (!test.needle.empty()) {
    const std::string& needle = test.needle;
    std::size_t from = 0;
    while (!full() && from < text.size()) {
      if (stopCheck.Due())
        return StoppedError();
      const void* found =
          memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
      if (found == nullptr)
        break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      const std::size_t line = table.LineAt(at);
      if (!test.wholeWord || HoldsWord(table.Line(line), needle))
        add(line);
      from = table.starts[line + 1];
    }
  } else if (test.lines != nullptr) {
    // Searched a stretch of lines at a time, so that a stop is seen between stretches.
    std::size_t from = 0;
    while (!full() && from < text.size()) {
      if (stop.stop_requested())
        return StoppedError();
      std::size_t to = text.size();
      if (text.size() - from > STOP_CHECK_TABLE_BYTES)
        to = table.starts[table.LineAt(from + STOP_CHECK_TABLE_BYTES)];
      if (to <= from)
        to = table.starts[table.LineAt(from) + 1];
      re2::StringPiece match;
      while (!full() && from < to &&
             test.lines->Match(text, from, to, RE2::UNANCHORED, &match, 1)) {
        const auto at = static_cast<std::size_t>(match.data() - text.data());
        if (at >= to)
          break;
        const std::size_t line = table.LineAt(at);
        add(line);
        from = table.starts[line + 1];
      }
      from = std::max(from, to);
    }
  } else {
    for (std::size_t line = 0; line < table.Lines() && !full(); ++line) {
      if (stopCheck.Due())
        return StoppedError();
      if (test.matches(table.Line(line)))
        add(line);
    }
  }
  // The headwords kept apart are tested whole, and merged in line order.
  bool merged = false;
  for (const HeadwordLines::Apart& each : table.apart) {
    if (test.matches(each.shown)) {
      lines.push_back(each.line);
      merged = true;
    }
  }
  if (merged)
    std::sort(lines.begin(), lines.end());
  if (lines.size() > most)
    lines.resize(most);
  return lines;
}

// The exact strategy: the pattern as stored, and the headwords equal to it under case folding,
// in dictionary order.
Result<std::vector<HeadwordHit>> MatchCaseForms(const Dictionary& dictionary, Encoding encoding,
                                                const std::vector<FirstCharacter>* firsts,
                                                std::string_view pattern, std::size_t most,
                                                std::stop_token stop) {
  std::vector<HeadwordHit> hits;
  if (encoding == Encoding::Gbk) {
    if (auto valid = FromUtf8(Encoding::Utf8, pattern); !valid.Ok())
      return valid.Error();
  }
  if (pattern.empty() || most == 0)
    return hits;
  if (auto added = AddCaseForms(dictionary, encoding, firsts, pattern, MatchKind::Exact, false,
                                std::move(stop), hits);
      !added.Ok())
    return added.Error();
  std::sort(hits.begin(), hits.end(),
            [](const HeadwordHit& a, const HeadwordHit& b) { return a.index < b.index; });
  if (hits.size() > most)
    hits.resize(most);
  return hits;
}

// The headwords a scan found, in dictionary order, each with its stored form where its copies
// are still to be counted (empty where its entries are known); room, the bytes of headword
// still to be listed; cut, once one did not fit, which ends the collecting.
struct ScanHits {
  std::vector<HeadwordHit> hits;
  std::vector<std::string> stored;
  std::size_t room = SIZE_MAX;
  bool cut = false;
  std::size_t skip = 0;  // headwords found still to be passed over, neither kept nor counted

  // Whether a headword of bytes fits in what is left, taking its room if so.
  bool Fits(std::size_t bytes) {
    if (bytes > room)
      cut = true;
    else
      room -= bytes;
    return !cut;
  }
  bool Done(std::size_t most) const { return cut || hits.size() >= most; }
};

// The headwords of the table's lines that test finds, up to most in all.
Status TableHits(const Dictionary& dictionary, Encoding encoding, const HeadwordTable& table,
                 const HeadwordTest& test, std::size_t most, std::stop_token stop,
                 ScanHits& found) {
  std::string utf8;
  for (const HeadwordLines& part : table.parts) {
    if (found.Done(most))
      break;
    auto lines = TableLines(part, test, most - found.hits.size(), stop);
    if (!lines.Ok())
      return lines.Error();
    for (const std::size_t line : lines.Value()) {
      const std::uint32_t index = part.Entry(line);
      auto headword = dictionary.ReadHeadword(index);
      if (!headword.Ok())
        return headword.Error();
      auto converted = StoredToUtf8(encoding, headword.Value(), utf8);
      if (!converted.Ok())
        return converted.Error();
      if (!found.Fits(utf8.size()))
        return {};
      // Without copies, a headword's entries are itself alone: no lookup needed.
      if (table.withCopies.contains(CopyKey(headword.Value(), dictionary.Info().ignoreCase))) {
        found.hits.push_back({utf8, index, {}});
        found.stored.push_back(std::move(headword).Value());
      } else {
        found.hits.push_back({utf8, index, {quillory::Match{index, 0}}});
        found.stored.emplace_back();
      }
    }
  }
  return {};
}

// The headwords of ranges (copies left out) whose shown form matches, read one by one, up to
// most in all.
Status ReadHits(const Dictionary& dictionary, Encoding encoding,
                const std::vector<IndexRange>& ranges,
                const std::function<bool(std::string_view)>& matches, std::size_t most,
                std::stop_token stop, ScanHits& found) {
  std::string utf8;
  std::string rendered;
  std::optional<ReadError> failure;
  StopCheck stopCheck(stop, STOP_CHECK_HEADWORDS);
  for (const IndexRange& range : ranges) {
    if (found.Done(most))
      break;
    auto visited =
        dictionary.ForEachHeadword(range, [&](std::uint32_t index, std::string_view headword) {
          if (stopCheck.Due()) {
            failure = StoppedError();
            return false;
          }
          auto copy = CopyNumber(dictionary, headword);
          if (!copy.Ok()) {
            failure = copy.Error();
            return false;
          }
          if (copy.Value() > 0)
            return true;  // counted with its headword
          auto converted = StoredToUtf8(encoding, headword, utf8);
          if (!converted.Ok()) {
            failure = converted.Error();
            failure->message = "entry " + std::to_string(index) + ": " + failure->message;
            return false;
          }
          std::string_view shown = utf8;
          if (utf8.find('\\') != std::string::npos) {
            rendered = RenderEscapes(utf8);
            shown = rendered;
          }
          if (!matches(shown))
            return true;
          if (found.skip > 0) {
            --found.skip;
            return true;
          }
          if (found.hits.size() >= most || !found.Fits(utf8.size()))
            return false;
          found.hits.push_back({utf8, index, {}});
          found.stored.emplace_back(headword);
          return true;
        });
    if (failure)
      return *failure;
    if (!visited.Ok())
      return visited.Error();
  }
  return {};
}

// The hits with their entries. The copies need not follow their headword (a headword going on
// with a tab stands between), so they are counted by a lookup of each hit.
Result<MatchAnswer> WithEntries(const Dictionary& dictionary, ScanHits found,
                                std::stop_token stop) {
  StopCheck findCheck(stop, STOP_CHECK_NARROWINGS);
  for (std::size_t i = 0; i < found.hits.size(); ++i) {
    HeadwordHit& hit = found.hits[i];
    if (!hit.entries.empty())
      continue;  // known to have no copies
    if (findCheck.Due())
      return StoppedError();
    auto entries = dictionary.Find(found.stored[i]);
    if (!entries.Ok())
      return entries.Error();
    hit.entries = std::move(entries).Value();
    if (hit.entries.empty())  // a damaged order: the entry itself at least
      hit.entries.push_back({hit.index, 0});
  }
  return MatchAnswer{std::move(found.hits), found.cut};
}

// The hits of a search that are bounded by the pattern (exact, lev), kept while they fit.
MatchAnswer Fitting(std::vector<HeadwordHit> hits, std::size_t mostBytes) {
  ScanHits fitting;
  fitting.room = mostBytes;
  std::size_t kept = 0;
  while (kept < hits.size() && fitting.Fits(hits[kept].headword.size()))
    ++kept;
  hits.resize(kept);
  return MatchAnswer{std::move(hits), fitting.cut};
}

}  // namespace

Result<std::vector<HeadwordHit>> Searcher::Match(Strategy strategy, std::string_view pattern,
                                                 std::size_t limit, std::stop_token stop) const {
  auto answer = Matched(strategy, pattern, limit == 0 ? SIZE_MAX : limit, SIZE_MAX, stop);
  if (!answer.Ok())
    return answer.Error();
  return std::move(answer).Value().hits;
}

Result<MatchAnswer> Searcher::Match(Strategy strategy, std::string_view pattern,
                                    const MatchBound& bound, std::stop_token stop) const {
  // One more than most found tells a cut by number.
  const std::size_t most = bound.most == 0 ? SIZE_MAX : bound.most + 1;
  auto answer =
      Matched(strategy, pattern, most, bound.mostBytes == 0 ? SIZE_MAX : bound.mostBytes, stop);
  if (answer.Ok() && bound.most != 0 && answer.Value().hits.size() > bound.most) {
    answer.Value().hits.resize(bound.most);
    answer.Value().cut = true;
  }
  return answer;
}

bool Searcher::TableKept(Strategy strategy) const {
  const StrategyInfo& info = StrategyOf(strategy);
  return info.method->reach == Reach::Scan && state->Kept(info.folds);
}

Result<MatchAnswer> Searcher::Matched(Strategy strategy, std::string_view pattern, std::size_t most,
                                      std::size_t mostBytes, std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  const StrategyInfo& info = StrategyOf(strategy);
  ScanHits found;
  found.room = mostBytes;
  switch (info.method->reach) {
    case Reach::Find: {
      auto firsts = state->FirstCharacters(*dictionary, encoding);
      if (!firsts.Ok())
        return firsts.Error();
      auto hits = MatchCaseForms(*dictionary, encoding, firsts.Value(), pattern, most, stop);
      if (!hits.Ok())
        return hits.Error();
      return Fitting(std::move(hits).Value(), mostBytes);
    }
    case Reach::Near: {
      std::vector<HeadwordHit> hits;
      const std::u32string folded = FoldToPoints(pattern, FoldMode::StripMarks);
      if (folded.empty())
        return MatchAnswer{};
      WalkRequest request;
      request.word = folded;
      request.budget = 1;
      request.mostPrefixes = MOST_SUGGESTION_PREFIXES;
      request.stop = stop;
      auto firsts = state->FirstCharacters(*dictionary, encoding);
      if (!firsts.Ok())
        return firsts.Error();
      if (auto added = AddWalkHits(*dictionary, encoding, firsts.Value(), request, 1, most, hits);
          !added.Ok())
        return added.Error();
      return Fitting(std::move(hits), mostBytes);
    }
    case Reach::Prefix:
    case Reach::Stretch: {
      const Stretch stretch = info.method->reach == Reach::Stretch ? ParseStretch(pattern)
                                                                   : Stretch{0, SIZE_MAX, pattern};
      auto ranges = PrefixRanges(stretch.prefix, stop);
      if (!ranges.Ok())
        return ranges.Error();
      found.skip = stretch.skip;
      auto done = ReadHits(
          *dictionary, encoding, ranges.Value(), [](std::string_view) { return true; },
          std::min(most, stretch.count), stop, found);
      if (!done.Ok())
        return done.Error();
      break;
    }
    case Reach::Scan: {
      auto prepared = info.method->prepare(pattern);
      if (!prepared.Ok())
        return prepared.Error();
      const HeadwordTest& test = prepared.Value();
      if (test.none)
        return MatchAnswer{};
      // Over the table of headwords where one serves and can be made.
      std::shared_ptr<const HeadwordTable> table;  // held while read, whatever the budget does
      if (test.tableServes) {
        auto made = state->Table(*dictionary, encoding, info.folds, threads, stop);
        if (!made.Ok())
          return made.Error();
        table = std::move(made).Value();
      }
      auto read = table != nullptr
                      ? TableHits(*dictionary, encoding, *table, test, most, stop, found)
                      : ReadHits(*dictionary, encoding, {dictionary->All()}, test.matches, most,
                                 stop, found);
      if (!read.Ok())
        return read.Error();
      break;
    }
  }
  return WithEntries(*dictionary, std::move(found), stop);
}

}  // namespace quillory::search
