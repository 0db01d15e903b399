#include <quillory/search.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "search/Encodings.h"
#include "search/HeadwordTable.h"
#include "search/PrefixWalk.h"
#include "search/Stopping.h"
#include "search/Strategies.h"
#include "search/Unicode.h"

namespace quillory::search {

struct Searcher::State {
  std::mutex mutex;
  std::optional<std::vector<FirstCharacter>> firstCharacters;
  // The tables of headwords, rendered and folded, each made by the first scan that needs it,
  // then kept and never changed: a pointer to one stays valid; null where none can be made.
  // A stop requested while one is made leaves it for the next scan.
  struct LazyTable {
    std::mutex mutex;
    bool made = false;
    std::optional<HeadwordTable> table;
  };
  LazyTable tables[2];  // rendered, folded

  Result<const HeadwordTable*> Table(const Dictionary& dictionary, Encoding encoding, bool folded,
                                     unsigned threads, std::stop_token stop) {
    LazyTable& lazy = tables[folded ? 1 : 0];
    std::lock_guard lock(lazy.mutex);
    if (!lazy.made) {
      auto built = BuildHeadwordTable(dictionary, encoding, folded, threads, stop);
      if (!built.Ok())
        return built.Error();
      lazy.table = std::move(built).Value();
      lazy.made = true;
    }
    return lazy.table ? &*lazy.table : nullptr;
  }

  // Read on first use, then kept: never changed once made, so the pointer stays valid.
  Result<const std::vector<FirstCharacter>*> FirstCharacters(const Dictionary& dictionary,
                                                             Encoding encoding) {
    std::lock_guard lock(mutex);
    if (!firstCharacters) {
      auto read = ReadFirstCharacters(dictionary, encoding);
      if (!read.Ok())
        return read.Error();
      firstCharacters = std::move(read).Value();
    }
    return &*firstCharacters;
  }
};

namespace {

// Where a suggestion walk gives up: far beyond what a word of a real dictionary needs (a few
// thousand prefixes), so that no word makes one lookup take seconds.
constexpr std::size_t MOST_SUGGESTION_PREFIXES = 200'000;

std::string_view Trimmed(std::string_view word) {
  while (!word.empty()) {
    const CodePoint code = DecodeUtf8(word);
    if (!IsSpace(code.value))
      break;
    word.remove_prefix(code.length);
  }
  // From the end: step back over continuation bytes to each character's start.
  while (!word.empty()) {
    std::size_t start = word.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80 &&
           word.size() - start < 4) {
      --start;
    }
    const CodePoint code = DecodeUtf8(word.substr(start));
    if (start + code.length != word.size() || !IsSpace(code.value))
      break;
    word.remove_suffix(code.length);
  }
  return word;
}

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

// The line of text holding byte position.
std::string LineAt(std::string_view text, std::size_t position) {
  const std::size_t begin = text.rfind('\n', position == 0 ? 0 : position - 1);
  const std::size_t from =
      begin == std::string_view::npos || (position == 0 && text[0] != '\n') ? 0 : begin + 1;
  const std::size_t end = text.find('\n', position);
  return std::string(
      text.substr(from, end == std::string_view::npos ? text.size() - from : end - from));
}

std::size_t LineNumberAt(std::string_view text, std::size_t position) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + position, '\n'));
}

std::string_view NthLine(std::string_view text, std::size_t number) {
  std::size_t from = 0;
  for (std::size_t n = 0; n < number; ++n) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos)
      return {};
    from = end + 1;
  }
  const std::size_t end = text.find('\n', from);
  return text.substr(from, end == std::string_view::npos ? text.size() - from : end - from);
}

// Whether a match of a text without backslashes at byte at of stored text is a match of the
// rendered text: not the letter of an escape (an odd run of backslashes before n or t).
bool StartsOutsideEscape(std::string_view stored, std::size_t at) {
  if (stored[at] != 'n' && stored[at] != 't')
    return true;
  std::size_t run = 0;
  while (run < at && stored[at - 1 - run] == '\\')
    ++run;
  return run % 2 == 0;
}

}  // namespace

Searcher::Searcher(const Dictionary& dictionary, unsigned threads)
    : dictionary(&dictionary),
      threads(std::max(threads, 1U)),
      encoding(EncodingOf(dictionary.Info())),
      state(std::make_unique<State>()) {}
Searcher::~Searcher() = default;
Searcher::Searcher(Searcher&&) noexcept = default;

Result<std::string> Searcher::Utf8(std::string_view stored) const {
  return ToUtf8(encoding, stored);
}

namespace {

// The hits of one stored headword: its entry and its copies, as Find gives them.
Status AddHit(const Dictionary& dictionary, Encoding encoding, const std::string& stored,
              std::vector<HeadwordHit>& hits) {
  auto found = dictionary.Find(stored);
  if (!found.Ok())
    return found.Error();
  if (found.Value().empty())
    return {};
  const std::uint32_t index = found.Value().front().index;
  for (const HeadwordHit& known : hits) {
    if (known.index == index)
      return {};
  }
  // As stored, which an ignore-case dictionary may spell in another case; as long as the word.
  auto spelled = ReadHeadwordStart(dictionary, index, stored.size());
  if (!spelled.Ok())
    return spelled.Error();
  auto headword = ToUtf8(encoding, spelled.Value().bytes.substr(0, stored.size()));
  if (!headword.Ok())
    return headword.Error();
  hits.push_back({std::move(headword).Value(), index, std::move(found).Value()});
  return {};
}

// The headwords a walk finds (those at distance `only` when given), added to hits in
// dictionary order, up to most in all.
Status AddWalkHits(const Dictionary& dictionary, Encoding encoding,
                   const std::vector<FirstCharacter>* firstCharacters, const WalkRequest& request,
                   std::optional<std::size_t> only, std::size_t most,
                   std::vector<HeadwordHit>& hits) {
  auto walked = Walk(dictionary, encoding, firstCharacters, request);
  if (!walked.Ok())
    return walked.Error();
  if (walked.Value().stopped)
    return StoppedError();
  auto& found = walked.Value().hits;
  std::sort(found.begin(), found.end(),
            [](const WalkHit& a, const WalkHit& b) { return a.index < b.index; });
  StopCheck stopCheck(request.stop, STOP_CHECK_NARROWINGS);
  for (const WalkHit& hit : found) {
    if (only && hit.distance != *only)
      continue;
    if (hits.size() >= most)
      break;
    if (stopCheck.Due())
      return StoppedError();
    if (auto added = AddHit(dictionary, encoding, hit.stored, hits); !added.Ok())
      return added;
  }
  return {};
}

}  // namespace

Result<LookupAnswer> Searcher::Lookup(std::string_view word, std::size_t most,
                                      std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  LookupAnswer answer;
  // The word as the dictionary stores it; none when the encoding cannot hold it.
  std::optional<std::string> stored;
  auto converted = FromUtf8(encoding, word);
  if (converted.Ok()) {
    stored = std::move(converted).Value();
  } else if (encoding == Encoding::Gbk && FromUtf8(Encoding::Utf8, word).Ok() == false) {
    return converted.Error();  // not UTF-8: reported, never guessed
  } else if (encoding == Encoding::Utf8) {
    stored = std::string(word);  // bytes are bytes
  }

  if (stored && !stored->empty()) {
    // "Bank " is a copy of Bank, not a headword of its own.
    auto copy = CopyNumber(*dictionary, *stored);
    if (!copy.Ok())
      return copy.Error();
    if (copy.Value() == 0) {
      if (auto added = AddHit(*dictionary, encoding, *stored, answer.hits); !added.Ok())
        return added.Error();
      if (!answer.hits.empty()) {
        answer.kind = MatchKind::Exact;
        return answer;
      }
    }
  }
  const std::string_view trimmed = Trimmed(word);
  if (trimmed.empty()) {
    return answer;  // nothing to look for, nothing to suggest
  }
  if (trimmed.size() != word.size()) {
    auto trimmedStored = FromUtf8(encoding, trimmed);
    const std::string bytes =
        trimmedStored.Ok() ? trimmedStored.Value()
                           : (encoding == Encoding::Utf8 ? std::string(trimmed) : std::string());
    if (!bytes.empty()) {
      if (auto added = AddHit(*dictionary, encoding, bytes, answer.hits); !added.Ok())
        return added.Error();
      if (!answer.hits.empty()) {
        answer.kind = MatchKind::Trimmed;
        return answer;
      }
    }
  }
  for (const auto& [mode, kind] : {std::pair{FoldMode::CaseFold, MatchKind::CaseFolded},
                                   std::pair{FoldMode::StripMarks, MatchKind::AccentsLeft}}) {
    WalkRequest request;
    request.word = FoldToPoints(trimmed, mode);
    request.mode = mode;
    request.stop = stop;
    auto firsts = state->FirstCharacters(*dictionary, encoding);
    if (!firsts.Ok())
      return firsts.Error();
    if (auto added = AddWalkHits(*dictionary, encoding, firsts.Value(), request, std::nullopt,
                                 SIZE_MAX, answer.hits);
        !added.Ok()) {
      return added.Error();
    }
    if (!answer.hits.empty()) {
      answer.kind = kind;
      return answer;
    }
  }
  auto suggestions = Suggest(trimmed, most, stop);
  if (!suggestions.Ok())
    return suggestions.Error();
  answer.kind = MatchKind::Suggested;
  answer.suggestions = std::move(suggestions).Value();
  return answer;
}

Result<std::vector<Suggestion>> Searcher::Suggest(std::string_view word, std::size_t most,
                                                  std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  std::vector<Suggestion> suggestions;
  const std::u32string folded = FoldToPoints(Trimmed(word), FoldMode::StripMarks);
  if (folded.empty() || most == 0 || dictionary->EntryCount() == 0)
    return suggestions;
  auto firsts = state->FirstCharacters(*dictionary, encoding);
  if (!firsts.Ok())
    return firsts.Error();
  for (std::size_t budget = 1; budget <= 2 && suggestions.empty(); ++budget) {
    WalkRequest request;
    request.word = folded;
    request.mode = FoldMode::StripMarks;
    request.budget = budget;
    request.mostPrefixes = MOST_SUGGESTION_PREFIXES;
    request.stop = stop;
    auto walked = Walk(*dictionary, encoding, firsts.Value(), request);
    if (!walked.Ok())
      return walked.Error();
    if (walked.Value().stopped)
      return StoppedError();
    for (const WalkHit& hit : walked.Value().hits) {
      if (hit.distance == 0)
        continue;
      auto headword = ToUtf8(encoding, hit.stored);
      if (!headword.Ok())
        return headword.Error();
      suggestions.push_back({std::move(headword).Value(), hit.index, hit.distance});
    }
  }
  const char32_t firstPoint = folded.front();
  auto sameStart = [&](const Suggestion& suggestion) {
    const std::u32string points = FoldToPoints(suggestion.headword, FoldMode::StripMarks);
    return !points.empty() && points.front() == firstPoint;
  };
  std::vector<std::pair<bool, Suggestion>> ranked;
  for (Suggestion& suggestion : suggestions)
    ranked.emplace_back(!sameStart(suggestion), std::move(suggestion));
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.second.distance != b.second.distance)
      return a.second.distance < b.second.distance;
    if (a.first != b.first)
      return a.first < b.first;
    return a.second.index < b.second.index;
  });
  suggestions.clear();
  for (std::size_t i = 0; i < ranked.size() && i < most; ++i)
    suggestions.push_back(std::move(ranked[i].second));
  return suggestions;
}

namespace {

// The exact strategy: the pattern as stored, looked up.
Result<std::vector<HeadwordHit>> MatchStored(const Dictionary& dictionary, Encoding encoding,
                                             std::string_view pattern, std::size_t most) {
  std::vector<HeadwordHit> hits;
  auto stored = FromUtf8(encoding, pattern);
  if (!stored.Ok()) {
    if (encoding == Encoding::Gbk && !FromUtf8(Encoding::Utf8, pattern).Ok())
      return stored.Error();
    if (encoding == Encoding::Gbk)
      return hits;  // a character GBK cannot hold: no such headword
  }
  const std::string bytes = stored.Ok() ? stored.Value() : std::string(pattern);
  if (!bytes.empty() && most > 0) {
    if (auto added = AddHit(dictionary, encoding, bytes, hits); !added.Ok())
      return added.Error();
  }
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
    case Reach::Find:
      return MatchStored(*dictionary, encoding, pattern, most);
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
    case Reach::Prefix: {
      auto ranges = PrefixRanges(pattern, stop);
      if (!ranges.Ok())
        return ranges.Error();
      auto read = ReadHits(
          *dictionary, encoding, ranges.Value(), [](std::string_view) { return true; }, most, stop,
          found);
      if (!read.Ok())
        return read.Error();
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
      const HeadwordTable* table = nullptr;
      if (test.tableServes) {
        auto made = state->Table(*dictionary, encoding, info.folds, threads, stop);
        if (!made.Ok())
          return made.Error();
        table = made.Value();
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

Result<std::vector<IndexRange>> Searcher::PrefixRanges(std::string_view prefix,
                                                       std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  WalkRequest request;
  request.word = FoldToPoints(prefix, FoldMode::StripMarks);
  request.prefix = true;
  request.stop = stop;
  auto firsts = state->FirstCharacters(*dictionary, encoding);
  if (!firsts.Ok())
    return firsts.Error();
  auto walked = Walk(*dictionary, encoding, firsts.Value(), request);
  if (!walked.Ok())
    return walked.Error();
  if (walked.Value().stopped)
    return StoppedError();
  std::vector<IndexRange> ranges = std::move(walked.Value().ranges);
  std::sort(ranges.begin(), ranges.end(),
            [](const IndexRange& a, const IndexRange& b) { return a.begin < b.begin; });
  return ranges;
}

namespace {

// The test of one entry by the definition search, with its own buffers (one per thread).
class DefinitionTest {
 public:
  DefinitionTest(const Dictionary& dictionary, Encoding encoding, const std::string& needle,
                 const TextSearch& options)
      : dictionary(dictionary),
        encoding(encoding),
        needle(needle),
        foldCase(options.foldCase),
        // Stored UTF-8 is searched as it stands when the text has nothing an escape could
        // stand for; otherwise each definition is rendered (and folded, converted) first.
        direct(encoding == Encoding::Utf8 && !options.foldCase &&
               needle.find_first_of("\\\n\t") == std::string::npos) {}

  // Whether the entry matches (then hit is filled), or the fault of its text.
  Result<bool> Matches(std::uint32_t index, const EntryView& entry, DefinitionHit& hit) {
    std::string_view definition = entry.definition;
    if (direct) {
      std::size_t at = std::string_view::npos;
      for (std::size_t found = Find(definition, 0); found != std::string_view::npos;
           found = Find(definition, found + 1)) {
        if (StartsOutsideEscape(definition, found)) {
          at = found;
          break;
        }
      }
      if (at == std::string_view::npos)
        return false;
    }
    auto converted = StoredToUtf8(encoding, definition, utf8);
    if (!converted.Ok())
      return Named(converted.Error(), index, "definition");
    rendered = RenderEscapes(utf8);
    std::string_view haystack = rendered;
    if (foldCase) {
      folded = FoldText(rendered, false);
      haystack = folded;
    }
    const std::size_t position = Find(haystack, 0);
    if (position == std::string_view::npos)
      return false;
    hit.index = index;
    auto copy = CopyNumber(dictionary, entry.headword);
    if (!copy.Ok())
      return copy.Error();
    hit.copy = copy.Value();
    auto headword =
        StoredToUtf8(encoding, entry.headword.substr(0, entry.headword.size() - hit.copy), utf8);
    if (!headword.Ok())
      return Named(headword.Error(), index, "headword");
    hit.headword = RenderEscapes(utf8);
    hit.line = foldCase ? std::string(NthLine(rendered, LineNumberAt(haystack, position)))
                        : LineAt(rendered, position);
    return true;
  }

 private:
  static ReadError Named(ReadError error, std::uint32_t index, const char* part) {
    error.message = "entry " + std::to_string(index) + ": " + part + ": " + error.message;
    return error;
  }

  // glibc's memmem: a two-way search with a vector scan for the needle's start, several times
  // faster per entry than std::search with a Boyer-Moore-Horspool searcher.
  std::size_t Find(std::string_view text, std::size_t from) const {
    const void* found =
        memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  }

  const Dictionary& dictionary;
  Encoding encoding;
  const std::string& needle;
  bool foldCase;
  bool direct;
  std::string utf8;
  std::string rendered;
  std::string folded;
};

// The entries of range that match, in order, then the error that ended them, if any.
struct DefinitionPart {
  std::vector<DefinitionHit> hits;
  std::optional<ReadError> failure;
};

// Entries a thread of the parallel search takes at a time, and how many parts may wait
// ahead of the one the caller's visitor is at (so memory stays bounded by what they match).
constexpr std::uint32_t PART_ENTRIES = 4096;
constexpr std::size_t PARTS_AHEAD_PER_THREAD = 4;
// Below this many entries a search is not worth the threads.
constexpr std::uint32_t PARALLEL_ENTRIES = 2 * PART_ENTRIES;

// Hands each matching entry of range to onHit, in order, while it returns true; the error that
// ended the search (Stopped once a stop is requested or quit set), if any.
template <class OnHit>
Status ForEachMatch(const Dictionary& dictionary, IndexRange range, DefinitionTest& test,
                    const std::stop_token& stop, const std::atomic<bool>* quit, OnHit&& onHit) {
  std::optional<ReadError> failure;
  StopCheck stopCheck(stop, STOP_CHECK_ENTRIES);
  auto visited = dictionary.ForEach(range, [&](std::uint32_t index, const EntryView& entry) {
    if (stopCheck.Due() || (quit != nullptr && quit->load(std::memory_order_relaxed))) {
      failure = StoppedError();
      return false;
    }
    DefinitionHit hit;
    auto matched = test.Matches(index, entry, hit);
    if (!matched.Ok()) {
      failure = matched.Error();
      return false;
    }
    return !matched.Value() || onHit(std::move(hit));
  });
  if (failure)
    return *failure;
  return visited.Ok() ? Status() : Status(visited.Error());
}

DefinitionPart SearchPart(const Dictionary& dictionary, IndexRange range, DefinitionTest& test,
                          const std::stop_token& stop, const std::atomic<bool>& quit) {
  DefinitionPart part;
  auto searched = ForEachMatch(dictionary, range, test, stop, &quit, [&](DefinitionHit hit) {
    part.hits.push_back(std::move(hit));
    return true;
  });
  if (!searched.Ok())
    part.failure = searched.Error();
  return part;
}

}  // namespace

Result<std::uint32_t> Searcher::SearchDefinitions(
    std::string_view text, const TextSearch& options,
    const std::function<bool(const DefinitionHit&)>& visit, std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  if (text.empty())
    return ReadError{"an empty text to search for", 0, ErrorKind::InvalidText};
  if (!FromUtf8(Encoding::Utf8, text).Ok())
    return FromUtf8(Encoding::Utf8, text).Error();
  const std::string needle = options.foldCase ? FoldText(text, false) : std::string(text);
  std::uint32_t count = 0;
  const std::uint32_t entries = dictionary->EntryCount();
  if (threads <= 1 || entries < PARALLEL_ENTRIES || !dictionary->InMemory()) {
    DefinitionTest test(*dictionary, encoding, needle, options);
    auto searched = ForEachMatch(*dictionary, dictionary->All(), test, stop, nullptr,
                                 [&](const DefinitionHit& hit) {
                                   ++count;
                                   return visit(hit);
                                 });
    if (!searched.Ok())
      return searched.Error();
    return count;
  }

  // Parts of the dictionary searched by threads, each taking the next part not yet taken, and
  // handed to the visitor on this thread in order, as each is done.
  const std::size_t partCount = (entries + PART_ENTRIES - 1) / PART_ENTRIES;
  const std::size_t ahead = PARTS_AHEAD_PER_THREAD * threads;
  std::vector<std::optional<DefinitionPart>> parts(partCount);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextPart = 0;   // the next part a thread takes
  std::size_t delivered = 0;  // the parts the visitor has had
  std::atomic<bool> quit = false;
  auto work = [&] {
    DefinitionTest test(*dictionary, encoding, needle, options);
    for (;;) {
      std::size_t part = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock,
                     [&] { return quit || nextPart >= partCount || nextPart < delivered + ahead; });
        if (quit || nextPart >= partCount)
          return;
        part = nextPart++;
      }
      const auto begin = static_cast<std::uint32_t>(part * PART_ENTRIES);
      const IndexRange range{begin, std::min(entries, begin + PART_ENTRIES)};
      DefinitionPart done = SearchPart(*dictionary, range, test, stop, quit);
      std::lock_guard lock(mutex);
      parts[part] = std::move(done);
      changed.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  // Joined however this returns (the visitor may throw): told to quit first.
  struct Joiner {
    std::atomic<bool>& quit;
    std::mutex& mutex;
    std::condition_variable& changed;
    std::vector<std::jthread>& workers;
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        quit = true;
      }
      changed.notify_all();
      workers.clear();
    }
  } joiner{quit, mutex, changed, workers};
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back(work);
  for (std::size_t part = 0; part < partCount; ++part) {
    DefinitionPart done;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return parts[part].has_value(); });
      done = std::move(*parts[part]);
      parts[part].reset();
      delivered = part + 1;
    }
    changed.notify_all();
    for (const DefinitionHit& hit : done.hits) {
      ++count;
      if (!visit(hit))
        return count;
    }
    if (done.failure)
      return *done.failure;
  }
  return count;
}

}  // namespace quillory::search
