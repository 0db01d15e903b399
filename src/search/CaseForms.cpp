#include "search/CaseForms.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "format/HeadwordOrder.h"
#include "search/Encodings.h"
#include "search/Stopping.h"
#include "search/Unicode.h"

namespace quillory::search {
namespace {

// The most bytes one character takes in either encoding.
constexpr std::size_t CHARACTER_BYTES = 4;

class CaseFormFinder {
 public:
  CaseFormFinder(const Dictionary& dictionary, Encoding encoding,
                 const std::vector<FirstCharacter>* firstCharacters, std::u32string_view folded,
                 const WalkHit* known, std::stop_token stop)
      : dictionary(dictionary),
        encoding(encoding),
        firstCharacters(firstCharacters),
        folded(folded),
        known(known),
        ignoreCase(dictionary.Info().ignoreCase),
        end(dictionary.All().end),
        stopCheck(std::move(stop), STOP_CHECK_NARROWINGS) {}

  // The prefix's first entry is first, whose headword starts as start (at least the prefix
  // and one byte more, or all of it; empty along the known spelling, where neither was read);
  // fed points of folded are matched.
  Status Visit(const std::string& prefix, std::uint32_t first, const HeadwordStart& start,
               std::size_t fed) {
    if (stopCheck.Due())
      return StoppedError();
    if (fed == folded.size()) {
      // The prefix itself, where stored, comes first; no character folds to nothing, so a
      // longer headword is no case form.
      if (start.complete && start.bytes.size() == prefix.size())
        return AddUnlessCopy(start.bytes, first);
      return {};
    }
    if (folded[fed] < 0x80)
      return FollowCandidates(prefix, first, start, fed);
    return FollowStoredBeyondAscii(prefix, fed);
  }

  // Where a stored headword starts with child: visits it. The first characters are known (with
  // their first headwords, which bound the next characters), and the known form's starts are
  // stored; the rest is searched for.
  Status Try(const std::string& prefix, const std::string& child, std::size_t fed) {
    if (prefix.empty() && firstCharacters != nullptr) {
      const auto character =
          std::lower_bound(firstCharacters->begin(), firstCharacters->end(), child,
                           [&](const FirstCharacter& first, const std::string& bytes) {
                             return CompareHeadwords(first.bytes, bytes, ignoreCase) < 0;
                           });
      if (character == firstCharacters->end() || !SameHeadword(character->bytes, child, ignoreCase))
        return {};
      if (character->first.bytes.size() > child.size() || character->first.complete)
        return Visit(child, character->range.begin, character->first, fed);
    }
    if (known != nullptr && StartsWith(known->stored, child)) {
      if (child.size() == known->stored.size())
        return Visit(child, known->index, HeadwordStart{known->stored, true}, fed);
      if (fed < folded.size())  // a start of the word's points is never the whole word
        return Visit(child, known->index, HeadwordStart{}, fed);
    }
    if (BeforeKnownIsEmpty(prefix, child))
      return {};
    auto first = dictionary.LowerBound(child);
    if (!first.Ok())
      return first.Error();
    if (first.Value() >= end)
      return {};
    auto start = ReadHeadwordStart(dictionary, first.Value(), child.size());
    if (!start.Ok())
      return start.Error();
    if (!StartsWith(start.Value().bytes, child))
      return {};
    return Visit(child, first.Value(), start.Value(), fed);
  }

  std::vector<WalkHit> hits;

  // Reads the headword before the known one, to learn how much of the known spelling it shares.
  Status LearnBeforeKnown() {
    if (known == nullptr || known->index <= dictionary.All().begin)
      return {};  // nothing before it
    auto before = ReadHeadwordStart(dictionary, known->index - 1, known->stored.size());
    if (!before.Ok())
      return before.Error();
    const std::string& bytes = before.Value().bytes;
    std::size_t shared = 0;
    while (shared < bytes.size() && shared < known->stored.size() &&
           OrderByte(static_cast<unsigned char>(bytes[shared]), ignoreCase) ==
               OrderByte(static_cast<unsigned char>(known->stored[shared]), ignoreCase)) {
      ++shared;
    }
    sharedBefore = shared;
    return {};
  }

 private:
  // Whether no headword can start with child, a start of the known spelling with its last
  // character replaced by one ordering before: past the bytes the headword before the known one
  // shares with it, every headword starting as the known one does orders after it.
  bool BeforeKnownIsEmpty(const std::string& prefix, const std::string& child) const {
    if (known == nullptr || prefix.size() <= sharedBefore)
      return false;
    const std::string_view spelled = std::string_view(known->stored).substr(0, child.size());
    return spelled.size() == child.size() && StartsWith(spelled, prefix) &&
           CompareHeadwords(child, spelled, ignoreCase) < 0;
  }

  Status AddUnlessCopy(const std::string& stored, std::uint32_t index) {
    auto copy = CopyNumber(dictionary, stored);
    if (!copy.Ok())
      return copy.Error();
    if (copy.Value() == 0)
      hits.push_back({stored, index, 0});
    return {};
  }

  // Under the dictionary's order (in an ignore-case one, 'A'..'Z' as 'a'..'z').
  bool StartsWith(std::string_view bytes, std::string_view prefix) const {
    return bytes.size() >= prefix.size() &&
           SameHeadword(bytes.substr(0, prefix.size()), prefix, ignoreCase);
  }

  // The folded word goes on with an ASCII point: only its other case and the few characters
  // beyond ASCII whose folded form starts with it (ß, ſ, the Kelvin sign, ligatures, İ) can
  // stand there, each looked for by one search over the whole index (whose top levels the
  // reader keeps) and one headword read.
  Status FollowCandidates(const std::string& prefix, std::uint32_t first,
                          const HeadwordStart& start, std::size_t fed) {
    const char32_t point = folded[fed];
    const std::u32string_view rest = folded.substr(fed);
    std::optional<std::string> fence;  // the start of the prefix's first longer headword
    auto follow = [&](char32_t code, std::u32string_view fold) -> Status {
      if (rest.substr(0, fold.size()) != fold)
        return {};
      std::string child = prefix;
      if (!AppendStored(encoding, code, child))
        return {};
      if (code != point) {  // the word's own point is searched for without more ado
        if (!fence) {
          auto read = Fence(prefix, first, start);
          if (!read.Ok())
            return read.Error();
          fence = std::move(read).Value();
        }
        if (OrdersBefore(child, *fence))
          return {};
      }
      return Try(prefix, child, fed + fold.size());
    };
    const std::u32string_view itself(&point, 1);
    if (auto done = follow(point, itself); !done.Ok())
      return done;
    // An ignore-case dictionary orders 'A'..'Z' as 'a'..'z': the search above found both.
    if (!ignoreCase && point >= 'a' && point <= 'z') {
      if (auto done = follow(point - ('a' - 'A'), itself); !done.Ok())
        return done;
    }
    for (const auto& [code, fold] : FoldingToAscii(point)) {
      if (auto done = follow(code, fold.View()); !done.Ok())
        return done;
    }
    return {};
  }

  // The start of the first headword of the prefix's entries (first, starting as start) longer
  // than the prefix, as far as read; empty where unknown (the known spelling's starts, which
  // were not searched for).
  Result<std::string> Fence(const std::string& prefix, std::uint32_t first,
                            const HeadwordStart& start) const {
    if (start.bytes.size() > prefix.size())
      return start.bytes;
    if (start.bytes.size() < prefix.size() || !start.complete || first + 1 >= end)
      return std::string();
    auto next = ReadHeadwordStart(dictionary, first + 1, prefix.size() + CHARACTER_BYTES);
    if (!next.Ok())
      return next.Error();
    if (!StartsWith(next.Value().bytes, prefix))
      return std::string();
    return std::move(next).Value().bytes;
  }

  // Whether no headword starting with child can order at or after fence (a headword start):
  // their first bytes in common order so.
  bool OrdersBefore(std::string_view child, std::string_view fence) const {
    const std::size_t common = std::min(child.size(), fence.size());
    return !fence.empty() &&
           CompareHeadwords(child.substr(0, common), fence.substr(0, common), ignoreCase) < 0;
  }

  // The characters beyond ASCII whose folded form starts with the ASCII point, with that form:
  // from CharactersFoldingTo, which lists every one, learnt once.
  static const std::vector<std::pair<char32_t, FoldedChar>>& FoldingToAscii(char32_t point) {
    static const auto* table = [] {
      auto* built = new std::array<std::vector<std::pair<char32_t, FoldedChar>>, 0x80>();
      for (char32_t ascii = 0; ascii < 0x80; ++ascii) {
        for (const char32_t code : CharactersFoldingTo(ascii)) {
          const FoldedChar fold = FoldChar(code, FoldMode::CaseFold);
          if (code >= 0x80 && fold.size > 0 && fold.points[0] == ascii)
            (*built)[ascii].emplace_back(code, fold);
        }
      }
      return built;
    }();
    return (*table)[point];
  }

  // The folded word goes on beyond ASCII: the prefix's own characters beyond ASCII (which sort
  // after the ASCII ones), read one headword and one narrowed search each, those that fold to
  // the word's next points followed. No table lists every character folding to a point beyond
  // ASCII (canonical singletons such as U+212B, the CJK compatibility ideographs).
  Status FollowStoredBeyondAscii(const std::string& prefix, std::size_t fed) {
    auto from = dictionary.LowerBound(prefix + '\x80');
    if (!from.Ok())
      return from.Error();
    std::uint32_t i = from.Value();
    while (i < end) {
      if (stopCheck.Due())
        return StoppedError();
      auto start = ReadHeadwordStart(dictionary, i, prefix.size() + CHARACTER_BYTES);
      if (!start.Ok())
        return start.Error();
      const std::string& bytes = start.Value().bytes;
      if (!StartsWith(bytes, prefix) || bytes.size() == prefix.size())
        break;  // past the prefix's entries
      const CodePoint code = DecodeStored(encoding, std::string_view(bytes).substr(prefix.size()));
      const std::string child = bytes.substr(0, prefix.size() + code.length);
      const std::u32string_view rest = folded.substr(fed);
      const FoldedChar fold = FoldChar(code.value, FoldMode::CaseFold);
      if (fold.size > 0 && rest.substr(0, fold.size) == fold.View()) {
        if (auto done = Visit(child, i, start.Value(), fed + fold.size); !done.Ok())
          return done;
      }
      auto childRange = dictionary.FindPrefix(child, {i, end});
      if (!childRange.Ok())
        return childRange.Error();
      // A damaged order could leave the range short of i; step over it rather than loop.
      i = std::max(childRange.Value().end, i + 1);
    }
    return {};
  }

  const Dictionary& dictionary;
  Encoding encoding;
  const std::vector<FirstCharacter>* firstCharacters;
  std::u32string_view folded;
  const WalkHit* known;
  // The bytes the headword before the known one shares with it; none known: nothing before it.
  std::size_t sharedBefore = 0;
  bool ignoreCase;
  std::uint32_t end;
  StopCheck stopCheck;
};

}  // namespace

Result<std::vector<WalkHit>> FindCaseForms(const Dictionary& dictionary, Encoding encoding,
                                           const std::vector<FirstCharacter>* firstCharacters,
                                           std::u32string_view folded, const WalkHit* known,
                                           std::stop_token stop) {
  CaseFormFinder finder(dictionary, encoding, firstCharacters, folded, known, std::move(stop));
  if (auto learnt = finder.LearnBeforeKnown(); !learnt.Ok())
    return learnt.Error();
  const HeadwordStart root{std::string(), false};
  if (auto done = finder.Visit(std::string(), dictionary.All().begin, root, 0); !done.Ok())
    return done.Error();
  std::sort(finder.hits.begin(), finder.hits.end(),
            [](const WalkHit& a, const WalkHit& b) { return a.index < b.index; });
  return std::move(finder.hits);
}

}  // namespace quillory::search
