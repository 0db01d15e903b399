// Lookup with its fallbacks, suggestions, and the prefix walk's ranges.
#include <algorithm>

#include "format/Utf8.h"
#include "search/Encodings.h"
#include "search/SearcherState.h"
#include "search/Stopping.h"
#include "search/Unicode.h"

namespace quillory::search {
namespace {

std::string_view Trimmed(std::string_view word) {
  while (!word.empty()) {
    const CodePoint code = DecodeUtf8(word);
    if (!IsSpace(code.value))
      break;
    word.remove_prefix(code.length);
  }
  // From the end: step back over continuation bytes to each character's start.
  while (!word.empty()) {
    const std::size_t start = Utf8CharacterStartBefore(word, word.size());
    const CodePoint code = DecodeUtf8(word.substr(start));
    if (start + code.length != word.size() || !IsSpace(code.value))
      break;
    word.remove_suffix(code.length);
  }
  return word;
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

}  // namespace quillory::search
