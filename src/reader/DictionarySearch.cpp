#include "reader/DictionarySearch.h"

#include <string>

#include "format/HeadwordOrder.h"

namespace quillory::reader {
namespace {

// The first index in [begin, end) whose headword does not satisfy before(headword), given
// that before holds for a leading run of the range only.
template <class Predicate>
Outcome<std::uint32_t> PartitionPoint(const Dictionary& dictionary, std::uint32_t begin,
                                      std::uint32_t end, Predicate before) {
  while (begin < end) {
    const std::uint32_t middle = begin + (end - begin) / 2;
    auto entry = dictionary.ReadEntry(middle);
    if (!entry.Ok()) {
      return entry.Error();
    }
    if (before(entry.Value().headword)) {
      begin = middle + 1;
    } else {
      end = middle;
    }
  }
  return begin;
}

}  // namespace

Outcome<std::uint32_t> LowerBound(const Dictionary& dictionary, std::string_view key) {
  const bool ignoreCase = dictionary.IgnoreCase();
  return PartitionPoint(dictionary, 0, dictionary.EntryCount(), [&](std::string_view headword) {
    return CompareHeadwords(headword, key, ignoreCase) < 0;
  });
}

Outcome<std::vector<std::uint32_t>> FindHomographs(const Dictionary& dictionary,
                                                   std::string_view headword) {
  std::vector<std::uint32_t> found;
  std::string key(headword);
  // Each copy is one space longer, and there are no more copies than entries.
  while (found.size() < dictionary.EntryCount()) {
    auto index = LowerBound(dictionary, key);
    if (!index.Ok()) {
      return index.Error();
    }
    if (index.Value() == dictionary.EntryCount()) {
      break;
    }
    auto entry = dictionary.ReadEntry(index.Value());
    if (!entry.Ok()) {
      return entry.Error();
    }
    if (CompareHeadwords(entry.Value().headword, key, dictionary.IgnoreCase()) != 0) {
      break;
    }
    found.push_back(index.Value());
    key.push_back(' ');
  }
  return found;
}

Outcome<IndexRange> PrefixRange(const Dictionary& dictionary, std::string_view prefix) {
  auto begin = LowerBound(dictionary, prefix);
  if (!begin.Ok()) {
    return begin.Error();
  }
  const bool ignoreCase = dictionary.IgnoreCase();
  auto end = PartitionPoint(dictionary, begin.Value(), dictionary.EntryCount(),
                            [&](std::string_view headword) {
                              return StartsWithUnder(headword, prefix, ignoreCase);
                            });
  if (!end.Ok()) {
    return end.Error();
  }
  return IndexRange{begin.Value(), end.Value()};
}

}  // namespace quillory::reader
