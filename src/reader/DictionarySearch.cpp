#include "reader/DictionarySearch.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quillory::reader {
namespace {

// What a search asks of each probe's comparison with the key.
enum class Before {
  Key,           // the headword orders before the key
  StartsWithKey  // the headword starts with the key (true for a leading run of a prefix range)
};

// Binary searches over headwords, each probe comparing its headword with the key while
// decoding it. A search that answers an index below its range's end has probed that index
// last of all those not `before` the key; that comparison is kept, since callers usually
// want to know next whether the answer is the key itself.
class Searcher {
 public:
  explicit Searcher(const ParsedFile& dictionary) : dictionary(dictionary) {}

  // The first index in [begin, end) whose probe is not `before` the key, given that the
  // probes that are form a leading run of the range.
  Result<std::uint32_t> Search(std::uint32_t begin, std::uint32_t end, std::string_view key,
                               Before before) {
    boundIndex = UINT32_MAX;
    return PartitionPoint(begin, end, key, before);
  }

  // The same, for a range where the answer is most likely at or near begin: probes begin,
  // begin + 1, begin + 3, ... before the binary search, so a near answer costs few probes.
  Result<std::uint32_t> SearchNear(std::uint32_t begin, std::uint32_t end, std::string_view key,
                                   Before before) {
    boundIndex = UINT32_MAX;
    return GallopingPartitionPoint(begin, end, key, before);
  }

  // Whether entry index, the answer of the last search, is that search's key itself.
  Result<bool> IsKey(std::uint32_t index, std::string_view key) {
    if (index == boundIndex) {
      return boundComparison.order == 0;
    }
    auto comparison = dictionary.CompareHeadword(index, key);
    if (!comparison.Ok()) {
      return comparison.Error();
    }
    return comparison.Value().order == 0;
  }

 private:
  Result<std::uint32_t> PartitionPoint(std::uint32_t begin, std::uint32_t end, std::string_view key,
                                       Before before) {
    // The top levels of a search over the whole dictionary are answered from the cache where
    // it decides; node is the search's place in the cache's tree, 0 once below it.
    const SearchTreeCache* cache =
        begin == 0 && end == dictionary.EntryCount() ? dictionary.TreeCache() : nullptr;
    std::optional<KeyStart> keyStart;
    std::uint32_t node = 0;
    if (cache != nullptr && cache->NodeCount() > 1) {
      keyStart.emplace(key, dictionary.IgnoreCase());
      node = 1;
    }
    while (begin < end) {
      const std::uint32_t middle = Middle(begin, end);
      bool isBefore = false;
      bool cached = false;
      if (node != 0) {
        cache->PrefetchBelow(node);
        cached = CachedProbe(*cache, node, middle, *keyStart, before, isBefore);
      }
      if (!cached) {
        auto probed = Probe(middle, key, before);
        if (!probed.Ok()) {
          return probed.Error();
        }
        isBefore = probed.Value();
      }
      if (isBefore) {
        begin = middle + 1;
      } else {
        end = middle;
      }
      if (node != 0) {
        node = 2 * node + (isBefore ? 1 : 0);
        if (node >= cache->NodeCount()) {
          node = 0;
          // The few entries left, fetched together.
          dictionary.PrefetchEntries(begin, end);
        }
      }
    }
    return begin;
  }

  Result<std::uint32_t> GallopingPartitionPoint(std::uint32_t begin, std::uint32_t end,
                                                std::string_view key, Before before) {
    std::uint32_t step = 1;
    while (begin < end) {
      const std::uint32_t probe = end - begin > step ? begin + step - 1 : end - 1;
      auto isBefore = Probe(probe, key, before);
      if (!isBefore.Ok()) {
        return isBefore.Error();
      }
      if (!isBefore.Value()) {
        return PartitionPoint(begin, probe, key, before);
      }
      begin = probe + 1;
      step *= 2;
    }
    return begin;
  }

  static std::uint32_t Middle(std::uint32_t begin, std::uint32_t end) {
    return begin + (end - begin) / 2;
  }

  // Probe's answer from the cache node for entry index; false when the node cannot give it.
  bool CachedProbe(const SearchTreeCache& cache, std::uint32_t node, std::uint32_t index,
                   const KeyStart& key, Before before, bool& isBefore) {
    const HeadwordStart* headword = cache.Find(
        node, [&](HeadwordStart& fill) { return dictionary.HeadwordStartInMemory(index, fill); });
    KeyComparison result;
    if (headword == nullptr || !CompareStart(*headword, key, result)) {
      return false;
    }
    Decide(index, result, before, isBefore);
    return true;
  }

  void Decide(std::uint32_t index, const KeyComparison& result, Before before, bool& isBefore) {
    isBefore = before == Before::Key ? result.order < 0 : result.startsWithKey;
    if (!isBefore) {
      boundIndex = index;
      boundComparison = result;
    }
  }

  // Whether entry index is `before` the key.
  Result<bool> Probe(std::uint32_t index, std::string_view key, Before before) {
    KeyComparison result;
    if (!dictionary.CompareHeadwordInMemory(index, key, result)) {
      auto comparison = dictionary.CompareHeadword(index, key);
      if (!comparison.Ok()) {
        return comparison.Error();
      }
      result = comparison.Value();
    }
    bool isBefore = false;
    Decide(index, result, before, isBefore);
    return isBefore;
  }

  const ParsedFile& dictionary;
  std::uint32_t boundIndex = UINT32_MAX;  // no entry has this index
  KeyComparison boundComparison;
};

}  // namespace

Result<std::uint32_t> LowerBound(const ParsedFile& dictionary, std::string_view key) {
  return Searcher(dictionary).Search(0, dictionary.EntryCount(), key, Before::Key);
}

Result<std::vector<Match>> FindHomographs(const ParsedFile& dictionary, std::string_view headword) {
  Searcher searcher(dictionary);
  std::vector<Match> found;
  std::string copyKey;  // made only once the headword is found: most lookups need no copy
  std::string_view key = headword;
  auto index = searcher.Search(0, dictionary.EntryCount(), key, Before::Key);
  // Each copy is one space longer and orders after the one before, usually right after it;
  // there are no more copies than entries.
  while (index.Ok() && index.Value() < dictionary.EntryCount() &&
         found.size() < dictionary.EntryCount()) {
    auto isKey = searcher.IsKey(index.Value(), key);
    if (!isKey.Ok()) {
      return isKey.Error();
    }
    if (!isKey.Value()) {
      break;
    }
    found.push_back(Match{index.Value(), static_cast<std::uint32_t>(found.size())});
    if (copyKey.empty()) {
      copyKey = headword;
    }
    copyKey.push_back(' ');
    key = copyKey;
    index = searcher.SearchNear(index.Value() + 1, dictionary.EntryCount(), key, Before::Key);
  }
  if (!index.Ok()) {
    return index.Error();
  }
  return found;
}

Result<IndexRange> PrefixRange(const ParsedFile& dictionary, std::string_view prefix) {
  return PrefixRange(dictionary, prefix, IndexRange{0, dictionary.EntryCount()});
}

Result<IndexRange> PrefixRange(const ParsedFile& dictionary, std::string_view prefix,
                               IndexRange within) {
  within.end = std::min(within.end, dictionary.EntryCount());
  within.begin = std::min(within.begin, within.end);
  Searcher searcher(dictionary);
  auto begin = searcher.Search(within.begin, within.end, prefix, Before::Key);
  if (!begin.Ok()) {
    return begin.Error();
  }
  auto end = searcher.SearchNear(begin.Value(), within.end, prefix, Before::StartsWithKey);
  if (!end.Ok()) {
    return end.Error();
  }
  return IndexRange{begin.Value(), end.Value()};
}

}  // namespace quillory::reader
