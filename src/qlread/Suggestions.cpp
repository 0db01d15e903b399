/*
 * Finds headwords within a limited edit distance of a word without reading the whole of a large
 * dictionary. NearestHeadwords first reads the entries around the place where the word would sort,
 * then looks up spellings with one byte removed or two adjacent bytes swapped that would sort
 * outside that stretch. Both passes feed one Collector, which measures distances, merges repeats
 * and ranks what is left at the end.
 */
#include "qlread/Suggestions.h"

#include <algorithm>
#include <optional>

#include "format/HeadwordOrder.h"
#include "qlread/EditDistance.h"

namespace quillory::reader {
namespace {

constexpr std::size_t LONGEST_WORD = DistanceFrom::LONGEST_WORD;

std::string_view WithoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// How many leading bytes a and b share, compared as the dictionary orders.
std::size_t SharedStart(std::string_view a, std::string_view b, bool foldCase) {
  std::size_t i = 0;
  const std::size_t shorter = std::min(a.size(), b.size());
  while (i < shorter && (foldCase ? FoldByte(static_cast<unsigned char>(a[i])) ==
                                        FoldByte(static_cast<unsigned char>(b[i]))
                                  : a[i] == b[i])) {
    ++i;
  }
  return i;
}

IndexRange NeighbourhoodOf(std::uint32_t place, std::uint32_t entryCount) {
  const std::uint32_t begin = place > NEIGHBOURS_BEFORE ? place - NEIGHBOURS_BEFORE : 0;
  // Summed in 64 bits, so that a place near the 32-bit limit cannot wrap before it is cut to
  // entryCount.
  const std::uint64_t end = std::uint64_t{place} + NEIGHBOURS_AFTER;
  return {begin, static_cast<std::uint32_t>(std::min<std::uint64_t>(end, entryCount))};
}

class Collector {
 public:
  Collector(std::string_view word, bool foldCase) : distanceFrom(word, foldCase) {}

  void Consider(std::uint32_t index, std::string_view headword) {
    // Padding would otherwise count as edits and make "ant" and "ant " two suggestions.
    headword = WithoutTrailingSpaces(headword);
    const std::size_t distance = distanceFrom.To(headword, MAX_SUGGESTION_DISTANCE);
    if (distance == 0 || distance > MAX_SUGGESTION_DISTANCE)
      return;
    for (Suggestion& known : found) {
      // Copies of a headword become one suggestion, under the lowest index seen, since Nearest
      // breaks ties in distance by index.
      if (known.headword == headword) {
        known.index = std::min(known.index, index);
        return;
      }
    }
    found.push_back({std::string(headword), distance, index});
  }

  // Moves the list out, so call it once, after the last Consider.
  std::vector<Suggestion> Nearest(std::size_t most) {
    std::sort(found.begin(), found.end(), [](const Suggestion& a, const Suggestion& b) {
      return a.distance != b.distance ? a.distance < b.distance : a.index < b.index;
    });
    if (found.size() > most)
      found.resize(most);
    return std::move(found);
  }

 private:
  DistanceFrom distanceFrom;
  std::vector<Suggestion> found;
};

}  // namespace

Result<std::vector<Suggestion>> NearestHeadwords(const Dictionary& dictionary,
                                                 std::string_view word, std::size_t most) {
  const std::uint32_t entryCount = dictionary.EntryCount();
  if (word.empty() || word.size() > LONGEST_WORD || entryCount == 0) {
    return std::vector<Suggestion>{};
  }
  const bool foldCase = dictionary.Info().ignoreCase;
  Collector collector(word, foldCase);

  auto place = dictionary.LowerBound(word);
  if (!place.Ok()) {
    return place.Error();
  }
  const IndexRange around = NeighbourhoodOf(place.Value(), entryCount);
  std::string first;
  std::string last;
  auto read =
      dictionary.ForEachHeadword(around, [&](std::uint32_t index, std::string_view headword) {
        collector.Consider(index, headword);
        if (index == around.begin)
          first = headword;
        if (index + 1 == around.end)
          last = headword;
        return true;
      });
  if (!read.Ok()) {
    return read.Error();
  }

  // The narrowed start: one byte more than the neighbourhood's ends share with the word.
  std::size_t narrowed = 0;
  // An edit past the first byte that differs from an end leaves the spelling on the same side of
  // that end. With "planet" between "plaid" and "plaster", 3 bytes are shared and narrowed is 4:
  // edits from byte 4 on keep "plan" and stay inside. An end that is also the dictionary's own
  // sets no bound; if both are, narrowed stays 0 and nothing is looked up.
  if (around.begin > 0)
    narrowed = std::max(narrowed, SharedStart(word, first, foldCase) + 1);
  if (around.end < entryCount)
    narrowed = std::max(narrowed, SharedStart(word, last, foldCase) + 1);

  // Whether the entry a spelling would be, if there is one, lies in the neighbourhood.
  auto inNeighbourhood = [&](const std::string& spelling) {
    // Strict against first, because entries equal to it may also stand before the range.
    return (around.begin == 0 || dictionary.Compare(first, spelling) < 0) &&
           (around.end == entryCount || dictionary.Compare(spelling, last) <= 0);
  };
  std::vector<std::string> tried;
  auto lookUp = [&](std::string spelling) -> std::optional<ReadError> {
    // Removing the only byte of a word leaves nothing to find, and removing either l of "hello"
    // gives "helo" twice, which needs one lookup.
    if (spelling.empty() || inNeighbourhood(spelling) ||
        std::find(tried.begin(), tried.end(), spelling) != tried.end()) {
      return std::nullopt;
    }
    auto found = dictionary.Find(spelling);
    if (!found.Ok()) {
      return found.Error();
    }
    if (!found.Value().empty()) {
      const std::uint32_t index = found.Value().front().index;
      auto headword = dictionary.ReadHeadword(index);  // as stored: its case may differ
      if (!headword.Ok()) {
        return headword.Error();
      }
      collector.Consider(index, headword.Value());
    }
    tried.push_back(std::move(spelling));
    return std::nullopt;
  };
  for (std::size_t i = 0; i < std::min(narrowed, word.size()); ++i) {
    std::string shorter(word);
    shorter.erase(i, 1);
    if (auto error = lookUp(std::move(shorter))) {
      return *error;
    }
    // Swapping equal bytes would only give the word back.
    if (i + 1 < word.size() && word[i] != word[i + 1]) {
      std::string swapped(word);
      std::swap(swapped[i], swapped[i + 1]);
      if (auto error = lookUp(std::move(swapped))) {
        return *error;
      }
    }
  }
  return collector.Nearest(most);
}

}  // namespace quillory::reader
