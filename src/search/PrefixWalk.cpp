#include "search/PrefixWalk.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "search/Encodings.h"
#include "search/Stopping.h"

namespace quillory::search {
namespace {

constexpr std::size_t MAX_BUDGET = 2;
constexpr std::size_t BAND = 2 * MAX_BUDGET + 1;
// The most bytes one character takes in either encoding, and one over to see a headword end.
constexpr std::size_t CHARACTER_BYTES = 5;
// Where a prefix has no room for an edit, characters beyond ASCII that may follow are probed
// one by one up to this many; past it, the prefix's own are read.
constexpr std::size_t MOST_PROBES_BEYOND_ASCII = 4;
// A range this small is cheaper to read headword by headword than to narrow a character at a
// time (each narrowing is two binary searches).
constexpr std::uint32_t LEAF_SCAN = 64;

// Cells of the table's row `fed` (stored points fed) for word positions fed - budget ..
// fed + budget; cells outside the table or over budget hold budget + 1.
struct Band {
  std::array<std::uint8_t, BAND> cells{};
};

struct State {
  std::size_t fed = 0;
  Band row;
  Band previous;  // row fed - 1, for swaps
  char32_t last = 0;
  bool hasLast = false;
};

class Walker {
 public:
  Walker(const Dictionary& dictionary, Encoding encoding,
         const std::vector<FirstCharacter>* firstCharacters, const WalkRequest& request)
      : dictionary(dictionary),
        encoding(encoding),
        firstCharacters(firstCharacters),
        request(request),
        word(request.word),
        budget(static_cast<std::uint8_t>(std::min(request.budget, MAX_BUDGET))),
        width(2 * budget + 1),
        stopCheck(request.stop, STOP_CHECK_NARROWINGS) {}

  Status Run() {
    State start;
    for (std::size_t t = 0; t < width; ++t) {
      const long j = static_cast<long>(t) - budget;
      start.row.cells[t] = j >= 0 && static_cast<std::size_t>(j) <= word.size()
                               ? static_cast<std::uint8_t>(j)
                               : Over();
      start.previous.cells[t] = Over();
    }
    const IndexRange all = dictionary.All();
    if (request.prefix && word.empty()) {
      result.ranges.push_back(all);
      return {};
    }
    if (all.Empty())
      return {};
    return Visit(std::string(), all, start, nullptr);
  }

  WalkResult result;

 private:
  // Counts a step (a narrowed search or a headword read); true once a stop was requested.
  bool Stopping() {
    if (!stopCheck.Due())
      return false;
    result.stopped = true;
    result.cut = true;
    return true;
  }

  // Whether a stored headword is a homograph copy, which a walk counts with its headword.
  Result<bool> IsCopy(std::string_view stored) const {
    auto copy = CopyNumber(dictionary, stored);
    if (!copy.Ok())
      return copy.Error();
    return copy.Value() > 0;
  }

  std::uint8_t Over() const { return static_cast<std::uint8_t>(budget + 1); }

  std::uint8_t Cell(const State& state, std::size_t j) const {
    const long t = static_cast<long>(j) - static_cast<long>(state.fed) + budget;
    if (t < 0 || t >= static_cast<long>(width))
      return Over();
    return state.row.cells[static_cast<std::size_t>(t)];
  }

  State Feed(const State& state, char32_t point) const {
    State next;
    next.fed = state.fed + 1;
    next.previous = state.row;
    next.last = point;
    next.hasLast = true;
    const std::uint8_t over = Over();
    for (std::size_t t = 0; t < width; ++t) {
      const long j = static_cast<long>(next.fed) - budget + static_cast<long>(t);
      if (j < 0 || j > static_cast<long>(word.size())) {
        next.row.cells[t] = over;
        continue;
      }
      unsigned value = over;
      if (t + 1 < width)  // the stored point is one too many
        value = std::min<unsigned>(value, state.row.cells[t + 1] + 1u);
      if (j >= 1)  // matched or replaced
        value = std::min<unsigned>(
            value, state.row.cells[t] + (word[static_cast<std::size_t>(j - 1)] != point ? 1u : 0u));
      if (t >= 1)  // the word's point is missing
        value = std::min<unsigned>(value, next.row.cells[t - 1] + 1u);
      if (j >= 2 && state.hasLast && point == word[static_cast<std::size_t>(j - 2)] &&
          state.last == word[static_cast<std::size_t>(j - 1)]) {  // two neighbours swapped
        value = std::min<unsigned>(value, state.previous.cells[t] + 1u);
      }
      next.row.cells[t] = static_cast<std::uint8_t>(std::min<unsigned>(value, over));
    }
    return next;
  }

  std::uint8_t Least(const State& state) const {
    std::uint8_t least = Over();
    for (std::size_t t = 0; t < width; ++t)
      least = std::min(least, state.row.cells[t]);
    return least;
  }

  // In prefix mode: whether the whole word has been matched.
  bool PrefixDone(const State& state) const {
    return request.prefix && state.fed == word.size() && Cell(state, word.size()) == 0;
  }

  // Feeds a stored character's folded points. Returns false when the band dies; sets done in
  // prefix mode once the word is used up inside the character.
  bool FeedCharacter(State& state, char32_t code, bool& done) const {
    done = false;
    const FoldedChar folded = FoldChar(code, request.mode);
    for (std::size_t i = 0; i < folded.size; ++i) {
      if (request.prefix && state.fed == word.size()) {
        done = Cell(state, word.size()) == 0;
        return done;
      }
      state = Feed(state, folded.points[i]);
      if (Least(state) > budget)
        return false;
    }
    done = PrefixDone(state);
    return true;
  }

  Status Visit(const std::string& prefix, IndexRange range, const State& state,
               const HeadwordStart* knownFirst) {
    if (++visited > request.mostPrefixes) {
      result.cut = true;
      return {};
    }
    if (Stopping())
      return {};
    if (!request.prefix && !prefix.empty() && range.Size() <= LEAF_SCAN) {
      return Scan(prefix, range, state);
    }
    std::uint32_t childrenBegin = range.begin;
    const std::uint8_t distance = Cell(state, word.size());
    const bool slack = Least(state) < budget;
    const bool root = prefix.empty();  // never a headword
    HeadwordStart first;
    const bool needFirst = !root && (distance <= budget || slack);
    if (needFirst) {
      if (knownFirst != nullptr &&
          (knownFirst->complete || knownFirst->bytes.size() >= prefix.size() + CHARACTER_BYTES)) {
        first = *knownFirst;
      } else {
        auto read = ReadHeadwordStart(dictionary, range.begin, prefix.size() + CHARACTER_BYTES);
        if (!read.Ok())
          return read.Error();
        first = std::move(read).Value();
      }
      if (first.complete && first.bytes.size() == prefix.size()) {
        childrenBegin = range.begin + 1;
        // The stored spelling: in an ignore-case dictionary the prefix may be another case.
        if (!request.prefix && distance <= budget) {
          auto copy = IsCopy(prefix);
          if (!copy.Ok())
            return copy.Error();
          if (!copy.Value())
            result.hits.push_back({first.bytes, range.begin, distance});
        }
      }
    }
    if (childrenBegin >= range.end)
      return {};
    if (slack) {
      const bool firstIsChild = needFirst && childrenBegin == range.begin;
      return Enumerate(prefix, {childrenBegin, range.end}, state, firstIsChild ? &first : nullptr);
    }
    return Probe(prefix, {childrenBegin, range.end}, state);
  }

  // Each headword of a small range measured to its end (as far as the band lets it go).
  Status Scan(const std::string& prefix, IndexRange range, const State& state) {
    // Past this many bytes a headword has more characters than the band allows.
    const std::size_t room = word.size() + budget + 1 - std::min(word.size(), state.fed);
    const std::size_t want = prefix.size() + CHARACTER_BYTES * room;
    for (std::uint32_t i = range.begin; i < range.end && !Stopping(); ++i) {
      auto read = ReadHeadwordStart(dictionary, i, want);
      if (!read.Ok())
        return read.Error();
      const HeadwordStart& start = read.Value();
      if (!start.complete || start.bytes.size() < prefix.size())
        continue;  // too long for the band
      auto copy = IsCopy(start.bytes);
      if (!copy.Ok())
        return copy.Error();
      if (copy.Value())
        continue;  // counted with its headword
      State next = state;
      std::string_view rest = std::string_view(start.bytes).substr(prefix.size());
      bool alive = true;
      while (alive && !rest.empty()) {
        const CodePoint code = DecodeStored(encoding, rest);
        rest.remove_prefix(code.length);
        bool done = false;
        alive = FeedCharacter(next, code.value, done);
      }
      const std::uint8_t distance = Cell(next, word.size());
      if (alive && distance <= budget)
        result.hits.push_back({start.bytes, i, distance});
    }
    return {};
  }

  Status Child(const std::string& childPrefix, IndexRange childRange, const State& state,
               char32_t code, const HeadwordStart* childFirst) {
    State next = state;
    bool done = false;
    if (!FeedCharacter(next, code, done))
      return {};
    if (done) {
      result.ranges.push_back(childRange);
      return {};
    }
    return Visit(childPrefix, childRange, next, childFirst);
  }

  Status Enumerate(const std::string& prefix, IndexRange range, const State& state,
                   const HeadwordStart* first) {
    if (prefix.empty() && firstCharacters != nullptr) {
      for (const FirstCharacter& character : *firstCharacters) {
        if (result.cut)
          break;
        if (character.range.begin < range.begin || character.range.begin >= range.end)
          continue;
        const CodePoint code = DecodeStored(encoding, character.bytes);
        auto done = Child(character.bytes, character.range, state, code.value, &character.first);
        if (!done.Ok())
          return done;
      }
      return {};
    }
    std::uint32_t i = range.begin;
    HeadwordStart start;
    while (i < range.end && !result.cut && !Stopping()) {
      if (i == range.begin && first != nullptr && !first->bytes.empty() &&
          (first->complete || first->bytes.size() >= prefix.size() + CHARACTER_BYTES)) {
        start = *first;
      } else {
        auto read = ReadHeadwordStart(dictionary, i, prefix.size() + CHARACTER_BYTES);
        if (!read.Ok())
          return read.Error();
        start = std::move(read).Value();
      }
      if (start.bytes.size() <= prefix.size()) {  // the prefix itself: not a next character
        ++i;
        continue;
      }
      const CodePoint code =
          DecodeStored(encoding, std::string_view(start.bytes).substr(prefix.size()));
      std::string childPrefix = prefix + start.bytes.substr(prefix.size(), code.length);
      auto childRange = dictionary.FindPrefix(childPrefix, {i, range.end});
      if (!childRange.Ok())
        return childRange.Error();
      // A damaged order could leave the range short of i; step over it rather than loop.
      const IndexRange found = childRange.Value();
      const IndexRange child{i, std::max(found.end, i + 1)};
      if (auto done = Child(childPrefix, child, state, code.value, &start); !done.Ok())
        return done;
      i = child.end;
    }
    return {};
  }

  Status Probe(const std::string& prefix, IndexRange range, const State& state) {
    // The word's points the next stored character may stand for.
    // ASCII ones told apart by a bit each; those beyond only while there are few enough to
    // probe one by one (past that, none of them is probed).
    std::vector<char32_t> candidates;
    std::array<std::uint64_t, 2> asciiSeen{};
    std::size_t beyondAscii = 0;
    // An ignore-case dictionary orders 'A'..'Z' as 'a'..'z': one probe serves both.
    const bool foldAscii = dictionary.Info().ignoreCase;
    auto add = [&](char32_t code) {
      if (foldAscii && code >= 'A' && code <= 'Z')
        code += 'a' - 'A';
      if (code < 0x80) {
        std::uint64_t& word = asciiSeen[code >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (code & 63);
        if ((word & bit) == 0) {
          word |= bit;
          candidates.push_back(code);
        }
        return;
      }
      if (beyondAscii > MOST_PROBES_BEYOND_ASCII ||
          std::find(candidates.begin(), candidates.end(), code) != candidates.end()) {
        return;
      }
      ++beyondAscii;
      if (beyondAscii <= MOST_PROBES_BEYOND_ASCII)
        candidates.push_back(code);
    };
    const long low = static_cast<long>(state.fed) - budget - 1;
    const long high = static_cast<long>(state.fed) + budget + 1;
    for (long j = std::max(0L, low); j <= high && j < static_cast<long>(word.size()); ++j) {
      const char32_t point = word[static_cast<std::size_t>(j)];
      add(point);
      if (point < INVALID_BASE) {
        add(static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(point))));
        add(static_cast<char32_t>(utf8proc_totitle(static_cast<utf8proc_int32_t>(point))));
      }
      for (const char32_t other : CharactersFoldingTo(point))
        add(other);
    }
    // Characters beyond ASCII: a letter has dozens of marked forms, so where there are more
    // than a few, the prefix's own characters beyond ASCII (which sort after the ASCII ones)
    // are read instead, when it has any: usually none, at the cost of one search.
    const bool readBeyondAscii = beyondAscii > MOST_PROBES_BEYOND_ASCII;
    std::vector<std::uint32_t> seen;
    for (const char32_t code : candidates) {
      if (result.cut || Stopping())
        break;
      if (readBeyondAscii && code >= 0x80)
        continue;
      State next = state;
      bool done = false;
      if (!FeedCharacter(next, code, done))
        continue;
      std::string childPrefix = prefix;
      if (!AppendStored(encoding, code, childPrefix))
        continue;
      auto childRange = dictionary.FindPrefix(childPrefix, range);
      if (!childRange.Ok())
        return childRange.Error();
      const IndexRange child = childRange.Value();
      if (child.Empty() || std::find(seen.begin(), seen.end(), child.begin) != seen.end()) {
        continue;  // no such prefix, or the same one (an ignore-case dictionary's other case)
      }
      seen.push_back(child.begin);
      if (done) {
        result.ranges.push_back(child);
        continue;
      }
      if (auto done = Visit(childPrefix, child, next, nullptr); !done.Ok())
        return done;
    }
    if (readBeyondAscii && !result.cut) {
      auto firstBeyond = dictionary.LowerBound(prefix + '\x80');
      if (!firstBeyond.Ok())
        return firstBeyond.Error();
      const std::uint32_t from = std::max(firstBeyond.Value(), range.begin);
      if (from < range.end)
        return Enumerate(prefix, {from, range.end}, state, nullptr);
    }
    return {};
  }

  const Dictionary& dictionary;
  Encoding encoding;
  const std::vector<FirstCharacter>* firstCharacters;
  const WalkRequest& request;
  const std::u32string& word;
  std::uint8_t budget;
  std::size_t width;
  std::size_t visited = 0;
  StopCheck stopCheck;
};

}  // namespace

Result<HeadwordStart> ReadHeadwordStart(const Dictionary& dictionary, std::uint32_t index,
                                        std::size_t bytes) {
  // One byte over, so that a start that is not complete shows the byte after those asked for.
  HeadwordStart start;
  auto read = dictionary.ReadHeadwordStart(index, bytes + 1, start.bytes);
  if (!read.Ok())
    return read.Error();
  start.complete = read.Value() && start.bytes.size() <= bytes;
  return start;
}

Result<std::vector<FirstCharacter>> ReadFirstCharacters(const Dictionary& dictionary,
                                                        Encoding encoding) {
  std::vector<FirstCharacter> characters;
  const IndexRange all = dictionary.All();
  std::uint32_t i = all.begin;
  while (i < all.end) {
    auto start = ReadHeadwordStart(dictionary, i, CHARACTER_BYTES);
    if (!start.Ok())
      return start.Error();
    if (start.Value().bytes.empty()) {
      ++i;
      continue;
    }
    const CodePoint code = DecodeStored(encoding, start.Value().bytes);
    std::string bytes = start.Value().bytes.substr(0, code.length);
    auto range = dictionary.FindPrefix(bytes, {i, all.end});
    if (!range.Ok())
      return range.Error();
    const IndexRange child{i, std::max(range.Value().end, i + 1)};
    characters.push_back({std::move(bytes), child, std::move(start).Value()});
    i = child.end;
  }
  return characters;
}

Result<WalkResult> Walk(const Dictionary& dictionary, Encoding encoding,
                        const std::vector<FirstCharacter>* firstCharacters,
                        const WalkRequest& request) {
  Walker walker(dictionary, encoding, firstCharacters, request);
  if (auto run = walker.Run(); !run.Ok())
    return run.Error();
  return std::move(walker.result);
}

}  // namespace quillory::search
