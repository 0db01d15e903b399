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

  // A spelling looked up whole; every entry found is one candidate.
  std::optional<ReadError> LookUp(const std::string& spelling) {
    auto matches = dictionary.Find(spelling);
    if (!matches.Ok())
      return matches.Error();
    if (!matches.Value().empty())
      Consider(spelling);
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

  // The shortest start of the word that at most SCAN_LIMIT headwords begin with.
  IndexRange range = dictionary.All();
  std::size_t narrowed = 0;
  while (range.Size() > SCAN_LIMIT && narrowed < word.size()) {
    ++narrowed;
    auto next = dictionary.FindPrefix(word.substr(0, narrowed), range);
    if (!next.Ok())
      return next.Error();
    range = next.Value();
  }
  // Edits after the narrowed start: the headwords that share it.
  const std::uint32_t scanned = std::min(range.Size(), SCAN_LIMIT);
  for (std::uint32_t index = range.begin; index < range.begin + scanned; ++index) {
    auto headword = dictionary.ReadHeadword(index);
    if (!headword.Ok())
      return headword.Error();
    collector.Consider(std::move(headword).Value());
  }
  // Edits within it, where the corrected spelling is known without the dictionary's help:
  // the byte at i left out, or the bytes at i and i + 1 swapped.
  for (std::size_t i = 0; i < narrowed && i < word.size(); ++i) {
    std::string shorter(word);
    shorter.erase(i, 1);
    if (!shorter.empty()) {
      if (auto error = collector.LookUp(shorter))
        return *error;
    }
    if (i + 1 < word.size() && word[i] != word[i + 1]) {
      std::string swapped(word);
      std::swap(swapped[i], swapped[i + 1]);
      if (auto error = collector.LookUp(swapped))
        return *error;
    }
  }
  return collector.Nearest(most);
}

}  // namespace quillory::reader
