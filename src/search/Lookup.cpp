// Lookup with its fallbacks, suggestions, and the prefix walk's ranges.
#include <algorithm>

#include "format/Utf8.h"
#include "search/CaseForms.h"
#include "search/Encodings.h"
#include "search/SearcherState.h"
#include "search/Stopping.h"
#include "search/Unicode.h"

namespace quillory::search {
namespace {

// Returns a view into word's own bytes, so the result lives only as long as the caller's buffer.
// Spaces inside stay: " ice cream " becomes "ice cream". A word of spaces alone comes back empty,
// which callers must test for.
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
    // The character must reach exactly to the end of the word. Where the decoded length does not,
    // as with a malformed tail, trimming stops rather than cut bytes that are not a space.
    if (start + code.length != word.size() || !IsSpace(code.value))
      break;
    word.remove_suffix(code.length);
  }
  return word;
}

// The word as the dictionary stores it; none when the encoding cannot hold it (a UTF-8
// dictionary takes bytes as they are).
std::optional<std::string> StoredForm(Encoding encoding, std::string_view word) {
  auto converted = FromUtf8(encoding, word);
  if (converted.Ok())
    return std::move(converted).Value();
  if (encoding == Encoding::Utf8)
    return std::string(word);
  return std::nullopt;
}

// The headword word (UTF-8) itself where stored and not a copy's spaces, labelled kind.
Status AddStored(const Dictionary& dictionary, Encoding encoding, std::string_view word,
                 MatchKind kind, std::vector<HeadwordHit>& hits) {
  // A word the encoding cannot hold cannot be a headword, so it adds nothing and is no error;
  // callers tell a miss only by hits not having grown.
  const std::optional<std::string> stored = StoredForm(encoding, word);
  if (!stored || stored->empty())
    return {};
  // "Bank " is a copy of Bank, not a headword of its own.
  auto copy = CopyNumber(dictionary, *stored);
  if (!copy.Ok())
    return copy.Error();
  if (copy.Value() != 0)
    return {};
  return AddHit(dictionary, encoding, *stored, hits, kind);
}

// The stored headwords whose folded form is folded, labelled kind, those in hits left out.
// known: a hit of hits (or none), whose spelling the search follows without searching.
Status AddCaseFolded(const Dictionary& dictionary, Encoding encoding,
                     const std::vector<FirstCharacter>* firstCharacters, std::u32string_view folded,
                     MatchKind kind, std::stop_token stop, std::vector<HeadwordHit>& hits,
                     std::optional<std::size_t> known) {
  std::optional<WalkHit> knownForm;
  // Only the spelling and index of the known hit are handed on. If its headword has no stored form
  // the search simply runs without it, as it does when known is empty.
  if (known) {
    if (auto stored = StoredForm(encoding, hits[*known].headword))
      knownForm = WalkHit{std::move(*stored), hits[*known].index, 0};
  }
  auto found = FindCaseForms(dictionary, encoding, firstCharacters, folded,
                             knownForm ? &*knownForm : nullptr, std::move(stop));
  if (!found.Ok())
    return found.Error();
  for (const WalkHit& hit : found.Value()) {
    // Compared by entry index, not by spelling, since FindCaseForms may return the known hit
    // again, and hits may already hold it under another kind.
    const bool added = std::any_of(hits.begin(), hits.end(), [&](const HeadwordHit& other) {
      return other.index == hit.index;
    });
    if (added)
      continue;  // the word as typed, whose entries are read already
    if (auto done = AddHit(dictionary, encoding, hit.stored, hits, kind); !done.Ok())
      return done;
  }
  return {};
}

// The headwords equal to word under case folding (or with marks stripped too), labelled kind.
// known: as AddCaseFolded's.
Status AddFolded(const Dictionary& dictionary, Encoding encoding,
                 const std::vector<FirstCharacter>* firstCharacters, std::string_view word,
                 FoldMode mode, MatchKind kind, std::stop_token stop,
                 std::vector<HeadwordHit>& hits, std::optional<std::size_t> known = {}) {
  WalkRequest request;
  request.word = FoldToPoints(word, mode);
  // Folding can leave nothing to search for; that is an empty result, not a match with every
  // headword.
  if (request.word.empty())
    return {};
  // Plain case folding goes through FindCaseForms, and only there is known of use. Stripping marks
  // takes the general walk below, with no limit on the number of hits.
  if (mode == FoldMode::CaseFold) {
    return AddCaseFolded(dictionary, encoding, firstCharacters, request.word, kind, std::move(stop),
                         hits, known);
  }
  request.mode = mode;
  request.stop = std::move(stop);
  return AddWalkHits(dictionary, encoding, firstCharacters, request, std::nullopt, SIZE_MAX, hits,
                     kind);
}

}  // namespace

// Puts the stored spelling first, then its case variants. With exactOnly the variants are skipped
// only if the word itself was stored; otherwise they are still searched. Variants are labelled
// CaseFolded, except that Inflected is kept: for Exact and "Polish", Polish is Exact and polish
// CaseFolded, while for Inflected both are Inflected.
Status AddCaseForms(const Dictionary& dictionary, Encoding encoding,
                    const std::vector<FirstCharacter>* firstCharacters, std::string_view word,
                    MatchKind kind, bool exactOnly, std::stop_token stop,
                    std::vector<HeadwordHit>& hits) {
  // The position a stored hit will take, because hits may already hold those of earlier calls. It
  // also serves as the known hit for the folded search.
  const std::size_t before = hits.size();
  if (auto added = AddStored(dictionary, encoding, word, kind, hits); !added.Ok())
    return added;
  const bool stored = hits.size() > before;
  if (exactOnly && stored)
    return {};
  return AddFolded(dictionary, encoding, firstCharacters, word, FoldMode::CaseFold,
                   kind == MatchKind::Inflected ? kind : MatchKind::CaseFolded, std::move(stop),
                   hits, stored ? std::optional<std::size_t>(before) : std::nullopt);
}

Result<LookupAnswer> Searcher::Lookup(std::string_view word, std::size_t most,
                                      std::stop_token stop) const {
  LookupOptions options;
  options.most = most;
  return Lookup(word, options, std::move(stop));
}

// Has three outcomes: an error; an answer, which is final; or an empty optional, meaning that
// nothing is stored under the word or its trimmed form and the caller may go on to slower
// searches.
Result<std::optional<LookupAnswer>> Searcher::LookupStored(std::string_view word,
                                                           const LookupOptions& options,
                                                           std::stop_token stop) const {
  if (stop.stop_requested())
    return StoppedError();
  // StoredForm turns any failed conversion to GBK into none, so without this check a malformed
  // word would look like one that is merely not stored.
  if (encoding == Encoding::Gbk) {
    if (auto valid = FromUtf8(Encoding::Utf8, word); !valid.Ok())
      return valid.Error();  // not UTF-8: reported, never guessed
  }
  LookupAnswer answer;
  std::vector<HeadwordHit>& hits = answer.hits;
  if (auto added = AddStored(*dictionary, encoding, word, MatchKind::Exact, hits); !added.Ok())
    return added.Error();
  const std::string_view trimmed = Trimmed(word);
  // The word as typed comes first, so a headword that really has outer spaces is found as Exact.
  // Comparing sizes is enough, as trimmed is a part of word; equal sizes would only repeat the
  // lookup.
  if (hits.empty() && trimmed.size() != word.size()) {
    if (auto added = AddStored(*dictionary, encoding, trimmed, MatchKind::Trimmed, hits);
        !added.Ok())
      return added.Error();
  }
  if (trimmed.empty())
    return std::optional<LookupAnswer>(std::move(answer));  // nothing to look for nor suggest
  if (hits.empty())
    return std::optional<LookupAnswer>();  // the fallbacks' walks are Lookup's
  // The case forms added below go behind this hit, so the answer's kind stays Exact or Trimmed
  // however many of them follow.
  answer.kind = hits.front().kind;
  if (options.exactOnly)
    return std::optional<LookupAnswer>(std::move(answer));
  auto firsts = state->FirstCharacters(*dictionary, encoding);
  if (!firsts.Ok())
    return firsts.Error();
  // The hit is the word as stored: the case forms' search follows its spelling.
  if (auto added = AddFolded(*dictionary, encoding, firsts.Value(), trimmed, FoldMode::CaseFold,
                             MatchKind::CaseFolded, std::move(stop), hits, 0);
      !added.Ok())
    return added.Error();
  return std::optional<LookupAnswer>(std::move(answer));
}

// Tries one stage after another, from the strictest to the loosest: stored, case folded, marks
// stripped, base forms, suggestions. A stage runs only if those before it found nothing, so an
// answer does not mix their hits. The stop token is copied into each stage, not moved, because
// later ones still need it.
Result<LookupAnswer> Searcher::Lookup(std::string_view word, const LookupOptions& options,
                                      std::stop_token stop) const {
  auto stored = LookupStored(word, options, stop);
  if (!stored.Ok())
    return stored.Error();
  if (stored.Value())
    return std::move(*stored.Value());
  LookupAnswer answer;
  std::vector<HeadwordHit>& hits = answer.hits;
  // Whether an answer is made: the kind of its first hit.
  auto found = [&] {
    // Also sets answer.kind, so it must be called after each stage and before the answer is
    // returned.
    if (hits.empty())
      return false;
    answer.kind = hits.front().kind;
    return true;
  };
  const std::string_view trimmed = Trimmed(word);
  auto firsts = state->FirstCharacters(*dictionary, encoding);
  if (!firsts.Ok())
    return firsts.Error();
  const std::vector<FirstCharacter>* firstCharacters = firsts.Value();
  // No known hit is passed: this point is reached only when neither word nor trimmed is stored.
  if (auto added = AddFolded(*dictionary, encoding, firstCharacters, trimmed, FoldMode::CaseFold,
                             MatchKind::CaseFolded, stop, hits);
      !added.Ok())
    return added.Error();
  if (found())
    return answer;
  if (auto added = AddFolded(*dictionary, encoding, firstCharacters, trimmed, FoldMode::StripMarks,
                             MatchKind::AccentsLeft, stop, hits);
      !added.Ok())
    return added.Error();
  if (found())
    return answer;
  if (options.inflections) {
    for (const auto& inflector : state->Inflectors()) {
      for (std::string& base : inflector->BaseForms(trimmed)) {
        // Each inflector lists a base once, but two languages can give the same one; without this
        // test its headwords would be looked up twice.
        if (std::find(answer.baseForms.begin(), answer.baseForms.end(), base) ==
            answer.baseForms.end())
          answer.baseForms.push_back(std::move(base));
      }
    }
    // Candidates are guesses, and those the dictionary lacks add no hit. For "mice" the base
    // "mouse" adds mouse, and Mouse if that is stored too, all as Inflected. The candidates stay
    // in answer.baseForms even when none is found and suggestions follow.
    for (const std::string& base : answer.baseForms) {
      if (auto added = AddCaseForms(*dictionary, encoding, firstCharacters, base,
                                    MatchKind::Inflected, false, stop, hits);
          !added.Ok())
        return added.Error();
    }
    if (found())
      return answer;
  }
  auto suggestions = Suggest(trimmed, options.most, stop);
  if (!suggestions.Ok())
    return suggestions.Error();
  // Set even when the list is empty, so a caller must look at suggestions to learn whether there
  // are some.
  answer.kind = MatchKind::Suggested;
  answer.suggestions = std::move(suggestions).Value();
  return answer;
}

namespace {

// With en_US and fr_FR installed, asking for xx gives "no hunspell dictionary for language 'xx'
// (installed: en_US, fr_FR)".
ReadError NotInstalled(const std::string& language) {
  std::string installed;
  for (const std::string& name : InstalledLanguages())
    installed += (installed.empty() ? "" : ", ") + name;
  return ReadError{"no hunspell dictionary for language '" + language +
                       "' (installed: " + (installed.empty() ? "none" : installed) + ")",
                   0, ErrorKind::InvalidText};
}

}  // namespace

// Splits at commas, spaces and tabs, a run of them counting as one. Names keep the order of their
// first mention: "en_US,, none de_DE en_US" gives en_US, de_DE. "none" alone gives an empty list
// without error, while one name not installed fails the whole list.
Result<std::vector<std::string>> LanguagesNamed(std::string_view list) {
  std::vector<std::string> languages;
  while (!list.empty()) {
    const std::size_t start = list.find_first_not_of(", \t");
    if (start == std::string_view::npos)
      break;
    list.remove_prefix(start);
    // The last name has no separator after it; find_first_of then gives npos, which min turns into
    // the rest of the list.
    const std::size_t end = std::min(list.find_first_of(", \t"), list.size());
    const std::string name(list.substr(0, end));
    list.remove_prefix(end);
    if (name == "none")
      continue;
    if (!FindLanguage(name))
      return NotInstalled(name);
    if (std::find(languages.begin(), languages.end(), name) == languages.end())
      languages.push_back(name);
  }
  return languages;
}

Status Searcher::SetLanguages(const std::vector<std::string>& languages) {
  // All names are checked before anything is changed, so a failure leaves the former languages in
  // force.
  for (const std::string& language : languages) {
    if (!FindLanguage(language))
      return NotInstalled(language);
  }
  std::lock_guard lock(state->mutex);
  state->languages = languages;
  // The inflectors belong to the former languages and must go under the same lock that changes the
  // list.
  state->inflectors.reset();
  return {};
}

std::vector<std::string> Searcher::Languages() const {
  return state->Languages();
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
  // Distance 2 is tried only if distance 1 gave no suggestion, so a single near headword keeps the
  // wider and costlier walk from running.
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
    // A stopped walk still returns Ok, with whatever it had found; that partial list must not pass
    // for the full one.
    if (walked.Value().stopped)
      return StoppedError();
    for (const WalkHit& hit : walked.Value().hits) {
      // Distance 0 is the word itself once case and marks are folded away, which is no suggestion.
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
  // The flag is true where the first letter differs, so that false sorts first. It is worked out
  // once per suggestion, sparing the sort a folding at each comparison.
  std::vector<std::pair<bool, Suggestion>> ranked;
  for (Suggestion& suggestion : suggestions)
    ranked.emplace_back(!sameStart(suggestion), std::move(suggestion));
  // Nearest first, then the same first letter, then dictionary order: for "cat", car comes before
  // bat, both at distance 1, though bat has the lower index.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.second.distance != b.second.distance)
      return a.second.distance < b.second.distance;
    if (a.first != b.first)
      return a.first < b.first;
    return a.second.index < b.second.index;
  });
  suggestions.clear();
  // Cut only after sorting, so that the best ones are kept.
  for (std::size_t i = 0; i < ranked.size() && i < most; ++i)
    suggestions.push_back(std::move(ranked[i].second));
  return suggestions;
}

// Unlike Lookup and Suggest, this neither trims the prefix nor returns early when it is empty.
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
  // Match reads the ranges in the order given, and counts the headwords to skip and keep along the
  // way, so they must be in dictionary order.
  std::sort(ranges.begin(), ranges.end(),
            [](const IndexRange& a, const IndexRange& b) { return a.begin < b.begin; });
  return ranges;
}

}  // namespace quillory::search
