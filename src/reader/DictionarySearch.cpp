#include "reader/DictionarySearch.h"

#include <cstdint>
#include <string>
#include <utility>

#include "format/HeadwordOrder.h"

namespace quillory::reader {
namespace {

// Binary searches over headwords, decoding each probed headword into a reused buffer. The
// headword of the last probe that ended a search's answer range is kept, since callers
// usually want the headword at the answer next.
class Searcher {
 public:
  explicit Searcher(const Dictionary& dictionary) : dictionary(dictionary) {}

  // The first index in [begin, end) whose headword does not satisfy before(headword), given
  // that before holds for a leading run of the range only.
  template <class Predicate>
  Outcome<std::uint32_t> PartitionPoint(std::uint32_t begin, std::uint32_t end, Predicate before) {
    while (begin < end) {
      const std::uint32_t middle = begin + (end - begin) / 2;
      auto isBefore = Probe(middle, before);
      if (!isBefore.Ok()) {
        return isBefore.Error();
      }
      if (isBefore.Value()) {
        begin = middle + 1;
      } else {
        end = middle;
      }
    }
    return begin;
  }

  // The same, for a range where the answer is most likely at or near begin: probes begin,
  // begin + 1, begin + 3, ... before the binary search, so a near answer costs few probes.
  template <class Predicate>
  Outcome<std::uint32_t> GallopingPartitionPoint(std::uint32_t begin, std::uint32_t end,
                                                 Predicate before) {
    std::uint32_t step = 1;
    while (begin < end) {
      const std::uint32_t probe = end - begin > step ? begin + step - 1 : end - 1;
      auto isBefore = Probe(probe, before);
      if (!isBefore.Ok()) {
        return isBefore.Error();
      }
      if (!isBefore.Value()) {
        return PartitionPoint(begin, probe, before);
      }
      begin = probe + 1;
      step *= 2;
    }
    return begin;
  }

  // The headword of entry index, reusing the last bound's when it is that entry.
  Outcome<std::string_view> HeadwordAt(std::uint32_t index) {
    if (index == boundIndex) {
      return std::string_view(bound);
    }
    if (auto error = dictionary.ReadHeadword(index, headword)) {
      return *error;
    }
    return std::string_view(headword);
  }

 private:
  template <class Predicate>
  Outcome<bool> Probe(std::uint32_t index, Predicate& before) {
    auto probed = HeadwordAt(index);
    if (!probed.Ok()) {
      return probed.Error();
    }
    if (before(probed.Value())) {
      return true;
    }
    if (index != boundIndex) {
      std::swap(headword, bound);
      boundIndex = index;
    }
    return false;
  }

  const Dictionary& dictionary;
  std::string headword;
  std::string bound;
  std::uint32_t boundIndex = UINT32_MAX;  // no entry has this index
};

auto OrdersBefore(std::string_view key, bool ignoreCase) {
  return [key, ignoreCase](std::string_view headword) {
    return CompareHeadwords(headword, key, ignoreCase) < 0;
  };
}

}  // namespace

Outcome<std::uint32_t> LowerBound(const Dictionary& dictionary, std::string_view key) {
  return Searcher(dictionary)
      .PartitionPoint(0, dictionary.EntryCount(), OrdersBefore(key, dictionary.IgnoreCase()));
}

Outcome<std::vector<std::uint32_t>> FindHomographs(const Dictionary& dictionary,
                                                   std::string_view headword) {
  const bool ignoreCase = dictionary.IgnoreCase();
  Searcher searcher(dictionary);
  std::vector<std::uint32_t> found;
  std::string key(headword);
  auto index = searcher.PartitionPoint(0, dictionary.EntryCount(), OrdersBefore(key, ignoreCase));
  // Each copy is one space longer and orders after the one before, usually right after it;
  // there are no more copies than entries.
  while (index.Ok() && index.Value() < dictionary.EntryCount() &&
         found.size() < dictionary.EntryCount()) {
    auto probed = searcher.HeadwordAt(index.Value());
    if (!probed.Ok()) {
      return probed.Error();
    }
    if (!SameHeadword(probed.Value(), key, ignoreCase)) {
      break;
    }
    found.push_back(index.Value());
    key.push_back(' ');
    index = searcher.GallopingPartitionPoint(index.Value() + 1, dictionary.EntryCount(),
                                             OrdersBefore(key, ignoreCase));
  }
  if (!index.Ok()) {
    return index.Error();
  }
  return found;
}

Outcome<IndexRange> PrefixRange(const Dictionary& dictionary, std::string_view prefix) {
  const bool ignoreCase = dictionary.IgnoreCase();
  Searcher searcher(dictionary);
  auto begin =
      searcher.PartitionPoint(0, dictionary.EntryCount(), OrdersBefore(prefix, ignoreCase));
  if (!begin.Ok()) {
    return begin.Error();
  }
  auto end = searcher.GallopingPartitionPoint(
      begin.Value(), dictionary.EntryCount(),
      [&](std::string_view headword) { return StartsWithUnder(headword, prefix, ignoreCase); });
  if (!end.Ok()) {
    return end.Error();
  }
  return IndexRange{begin.Value(), end.Value()};
}

}  // namespace quillory::reader
