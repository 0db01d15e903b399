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
  const std::string_view text = table.text;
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
// are still to be counted (empty where its entries are known).
struct ScanHits {
  std::vector<HeadwordHit> hits;
  std::vector<std::string> stored;
};

// The headwords of the table's lines that test finds, up to most in all.
Status TableHits(const Dictionary& dictionary, Encoding encoding, const HeadwordTable& table,
                 const HeadwordTest& test, std::size_t most, std::stop_token stop,
                 ScanHits& found) {
  std::string utf8;
  for (const HeadwordLines& part : table.parts) {
    if (found.hits.size() >= most)
      break;
    auto lines = TableLines(part, test, most - found.hits.size(), stop);
    if (!lines.Ok())
      return lines.Error();
    for (const std::size_t line : lines.Value()) {
      const std::uint32_t index = part.indexes[line];
      auto headword = dictionary.ReadHeadword(index);
      if (!headword.Ok())
        return headword.Error();
      auto converted = StoredToUtf8(encoding, headword.Value(), utf8);
      if (!converted.Ok())
        return converted.Error();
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
    if (found.hits.size() >= most)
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
          if (found.hits.size() >= most)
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
Result<std::vector<HeadwordHit>> WithEntries(const Dictionary& dictionary, ScanHits found,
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
  return std::move(found.hits);
}

}  // namespace

Result<std::vector<HeadwordHit>> Searcher::Match(Strategy strategy, std::string_view pattern,
                                                 std::size_t limit, std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  const std::size_t most = limit == 0 ? SIZE_MAX : limit;
  const StrategyInfo& info = StrategyOf(strategy);
  ScanHits found;
  switch (info.method->reach) {
    case Reach::Find: {
      auto firsts = state->FirstCharacters(*dictionary, encoding);
      if (!firsts.Ok())
        return firsts.Error();
      return MatchCaseForms(*dictionary, encoding, firsts.Value(), pattern, most, stop);
    }
    case Reach::Near: {
      std::vector<HeadwordHit> hits;
      const std::u32string folded = FoldToPoints(pattern, FoldMode::StripMarks);
      if (folded.empty())
        return hits;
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
      return hits;
    }
    case Reach::Prefix:
    case Reach::Stretch: {
      const Stretch stretch = info.method->reach == Reach::Stretch ? ParseStretch(pattern)
                                                                   : Stretch{0, SIZE_MAX, pattern};
      auto ranges = PrefixRanges(stretch.prefix, stop);
      if (!ranges.Ok())
        return ranges.Error();
      const std::size_t kept = std::min(most, stretch.count);
      const std::size_t read = kept > SIZE_MAX - stretch.skip ? SIZE_MAX : stretch.skip + kept;
      auto done = ReadHits(
          *dictionary, encoding, ranges.Value(), [](std::string_view) { return true; }, read, stop,
          found);
      if (!done.Ok())
        return done.Error();
      const std::size_t skipped = std::min(stretch.skip, found.hits.size());
      found.hits.erase(found.hits.begin(), found.hits.begin() + static_cast<long>(skipped));
      found.stored.erase(found.stored.begin(), found.stored.begin() + static_cast<long>(skipped));
      break;
    }
    case Reach::Scan: {
      auto prepared = info.method->prepare(pattern);
      if (!prepared.Ok())
        return prepared.Error();
      const HeadwordTest& test = prepared.Value();
      if (test.none)
        return std::vector<HeadwordHit>();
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
