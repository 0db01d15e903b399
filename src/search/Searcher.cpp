/*
 * Builds a Searcher around a dictionary and turns stored headwords into hits for its searches.
 * AddWalkHits runs a prefix walk, puts its finds in index order and passes them one by one to
 * AddHit, which looks the headword up and appends one hit. Errors and stops return at once,
 * leaving in hits whatever was added before.
 */
#include <algorithm>

#include "search/Encodings.h"
#include "search/SearcherState.h"
#include "search/Stopping.h"

namespace quillory::search {

Searcher::Searcher(const Dictionary& dictionary, unsigned threads)
    : Searcher(dictionary, threads, nullptr) {}
// Keeps only the dictionary's address, so the dictionary must outlive the Searcher. A thread count
// of 0 becomes 1, and a null budget becomes an unbounded one in State.
Searcher::Searcher(const Dictionary& dictionary, unsigned threads,
                   std::shared_ptr<TableBudget> budget)
    : dictionary(&dictionary),
      threads(std::max(threads, 1U)),
      encoding(EncodingOf(dictionary.Info())),
      state(std::make_unique<State>(std::move(budget))) {}
Searcher::~Searcher() = default;
// State stays at its address in a move, which matters because its tables are kept under their own
// addresses.
Searcher::Searcher(Searcher&&) noexcept = default;

Result<std::string> Searcher::Utf8(std::string_view stored) const {
  return ToUtf8(encoding, stored);
}

Status AddHit(const Dictionary& dictionary, Encoding encoding, const std::string& stored,
              std::vector<HeadwordHit>& hits, MatchKind kind) {
  auto found = dictionary.Find(stored);
  if (!found.Ok())
    return found.Error();
  if (found.Value().empty())
    return {};
  const std::uint32_t index = found.Value().front().index;
  // A headword already present keeps its earlier kind, so the order of calls decides the label.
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
  hits.push_back({std::move(headword).Value(), index, std::move(found).Value(), kind});
  return {};
}

Status AddWalkHits(const Dictionary& dictionary, Encoding encoding,
                   const std::vector<FirstCharacter>* firstCharacters, const WalkRequest& request,
                   std::optional<std::size_t> only, std::size_t most,
                   std::vector<HeadwordHit>& hits, MatchKind kind) {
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
    // Counts hits from earlier calls too: with most 10 and 8 already there, at most 2 are added.
    if (hits.size() >= most)
      break;
    if (stopCheck.Due())
      return StoppedError();
    if (auto added = AddHit(dictionary, encoding, hit.stored, hits, kind); !added.Ok())
      return added;
  }
  return {};
}

}  // namespace quillory::search
