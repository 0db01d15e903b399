#include "qlread/Suggestions.h"

#include <algorithm>
#include <optional>

#include "qlread/EditDistance.h"

namespace quillory::reader {
namespace {

constexpr std::size_t LONGEST_WORD = 64;

std::string WithoutTrailingSpaces(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

class Collector {
 public:
  Collector(const Dictionary& dictionary, std::string_view word)
      : dictionary(dictionary), word(word) {}

  void Consider(std::string headword) {
    headword = WithoutTrailingSpaces(std::move(headword));
    const std::size_t distance =
        EditDistance(word, headword, MAX_SUGGESTION_DISTANCE, dictionary.Info().ignoreCase);
    if (distance == 0 || distance > MAX_SUGGESTION_DISTANCE)
      return;
    for (const Suggestion& known : found) {
      if (known.headword == headword)
        return;
    }
    found.push_back({std::move(headword), distance});
  }

  // A spelling looked for within a range known to hold it if it is there: the first headword
  // that starts with it is it, or one of its copies, or longer.
  std::optional<ReadError> LookUp(const std::string& spelling, IndexRange within) {
    auto range = dictionary.FindPrefix(spelling, within);
    if (!range.Ok()) {
      return range.Error();
    }
    if (range.Value().Empty()) {
      return std::nullopt;
    }
    auto headword = dictionary.ReadHeadword(range.Value().begin);
    if (!headword.Ok()) {
      return headword.Error();
    }
    if (dictionary.Compare(WithoutTrailingSpaces(headword.Value()), spelling) == 0) {
      Consider(std::move(headword).Value());
    }
    return std::nullopt;
  }

  std::vector<Suggestion> Nearest(std::size_t most) {
    // Stable: equally near headwords keep the order they were found in, index order first.
    std::stable_sort(found.begin(), found.end(), [](const Suggestion& a, const Suggestion& b) {
      return a.distance < b.distance;
    });
    if (found.size() > most)
      found.resize(most);
    return std::move(found);
  }

 private:
  const Dictionary& dictionary;
  std::string_view word;
  std::vector<Suggestion> found;
};

}  // namespace

Result<std::vector<Suggestion>> NearestHeadwords(const Dictionary& dictionary,
                                                 std::string_view word, std::size_t most) {
  if (word.empty() || word.size() > LONGEST_WORD || dictionary.EntryCount() == 0) {
    return std::vector<Suggestion>{};
  }
  Collector collector(dictionary, word);

  // The shortest start of the word that at most SCAN_LIMIT headwords begin with; starts[i]
  // holds the headwords that begin with the word's first i bytes.
  std::vector<IndexRange> starts{dictionary.All()};
  while (starts.back().Size() > SCAN_LIMIT && starts.size() <= word.size()) {
    auto next = dictionary.FindPrefix(word.substr(0, starts.size()), starts.back());
    if (!next.Ok()) {
      return next.Error();
    }
    starts.push_back(next.Value());
  }
  const std::size_t narrowed = starts.size() - 1;
  const IndexRange range = starts.back();
  // Edits after the narrowed start: the headwords that share it.
  const std::uint32_t scanned = std::min(range.Size(), SCAN_LIMIT);
  for (std::uint32_t index = range.begin; index < range.begin + scanned; ++index) {
    auto headword = dictionary.ReadHeadword(index);
    if (!headword.Ok()) {
      return headword.Error();
    }
    collector.Consider(std::move(headword).Value());
  }
  // Edits within it, where the corrected spelling is known without the dictionary's help:
  // the byte at i left out, or the bytes at i and i + 1 swapped. Both keep the bytes before i,
  // so they are looked for among the headwords that do.
  for (std::size_t i = 0; i < narrowed; ++i) {
    std::string shorter(word);
    shorter.erase(i, 1);
    if (!shorter.empty()) {
      if (auto error = collector.LookUp(shorter, starts[i])) {
        return *error;
      }
    }
    if (i + 1 < word.size() && word[i] != word[i + 1]) {
      std::string swapped(word);
      std::swap(swapped[i], swapped[i + 1]);
      if (auto error = collector.LookUp(swapped, starts[i])) {
        return *error;
      }
    }
  }
  return collector.Nearest(most);
}

}  // namespace quillory::reader
