#include "sort/SortedOrder.h"

#include <algorithm>

#include "sort/RecordKeys.h"

namespace quillory {
namespace {

// Groups up to this size are sorted by insertion: a radix level costs more than their few
// comparisons, which mostly decide on the cached bytes.
constexpr std::uint32_t SMALL_GROUP = 32;
// How many items ahead a refill asks for its record, so that the loads overlap.
constexpr std::uint32_t PREFETCH_DISTANCE = 64;

constexpr std::uint32_t WORD_BYTES = 4;

// A group of items that share their first `depth` key bytes, whose cached bytes are those
// of the word holding byte `depth` (or the word before, when `depth` starts a new word).
struct Group {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t depth;
};

template <bool FOLD>
class RadixSort {
 public:
  RadixSort(std::span<SortItem> items, const std::uint8_t* records)
      : items(items.data()), count(static_cast<std::uint32_t>(items.size())), records(records) {}

  std::vector<SameKeys> Run() {
    if (count >= 2) {
      groups.push_back({0, count, 0});
    }
    while (!groups.empty()) {
      const Group group = groups.back();
      groups.pop_back();
      SortGroup(group);
    }
    return std::move(same);
  }

 private:
  static unsigned Digit(const SortItem& item, unsigned shift) {
    return (item.prefix >> shift) & 0xFF;
  }

  // Caches the four key bytes from `depth` on in every item of the group.
  void Refill(std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
    for (std::uint32_t i = begin; i < end; ++i) {
      if (i + PREFETCH_DISTANCE < end) {
        __builtin_prefetch(records + items[i + PREFETCH_DISTANCE].offset + depth);
      }
      items[i].prefix = KeyWord32<FOLD>(records + items[i].offset + depth);
    }
  }

  // Compares the keys of two items whose cached bytes are those of the word at `wordStart`
  // and who share every byte before it.
  int CompareKeys(const SortItem& a, const SortItem& b, std::uint32_t wordStart) const {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix ? -1 : 1;
    }
    if ((a.prefix & 0xFF) == 0) {
      return 0;  // both keys end within the cached word
    }
    return CompareKeysFrom<FOLD>(records + a.offset, records + b.offset, wordStart + WORD_BYTES);
  }

  // Copies of one headword in source order.
  void AddSame(std::uint32_t begin, std::uint32_t end) {
    std::sort(items + begin, items + end,
              [](const SortItem& a, const SortItem& b) { return a.offset < b.offset; });
    same.push_back({begin, end});
  }

  void SortSmall(std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
    const std::uint32_t wordStart = depth / WORD_BYTES * WORD_BYTES;
    const auto less = [&](const SortItem& a, const SortItem& b) {
      const int order = CompareKeys(a, b, wordStart);
      return order < 0 || (order == 0 && a.offset < b.offset);
    };
    for (std::uint32_t i = begin + 1; i < end; ++i) {
      const SortItem item = items[i];
      std::uint32_t j = i;
      for (; j > begin && less(item, items[j - 1]); --j) {
        items[j] = items[j - 1];
      }
      items[j] = item;
    }
    for (std::uint32_t first = begin; first < end;) {
      std::uint32_t last = first + 1;
      while (last < end && CompareKeys(items[last - 1], items[last], wordStart) == 0) {
        ++last;
      }
      if (last - first >= 2) {
        same.push_back({first, last});
      }
      first = last;
    }
  }

  void SortGroup(Group group) {
    auto [begin, end, depth] = group;
    for (;; ++depth) {
      if (depth % WORD_BYTES == 0 && depth != 0) {
        Refill(begin, end, depth);
      }
      const std::uint32_t size = end - begin;
      if (size <= SMALL_GROUP) {
        SortSmall(begin, end, depth);
        return;
      }
      const unsigned shift = 8 * (WORD_BYTES - 1 - depth % WORD_BYTES);
      std::uint32_t counts[256] = {};
      for (std::uint32_t i = begin; i < end; ++i) {
        ++counts[Digit(items[i], shift)];
      }
      const unsigned firstDigit = Digit(items[begin], shift);
      if (counts[firstDigit] == size) {
        if (firstDigit == 0) {
          AddSame(begin, end);  // every key ends here: all the same headword
          return;
        }
        continue;  // one byte for all: the next byte decides
      }
      Distribute(begin, counts, shift);
      std::uint32_t start = begin;
      for (unsigned digit = 0; digit < 256; ++digit) {
        const std::uint32_t bucket = counts[digit];
        if (bucket >= 2) {
          if (digit == 0) {
            AddSame(start, start + bucket);
          } else {
            groups.push_back({start, start + bucket, depth + 1});
          }
        }
        start += bucket;
      }
      return;
    }
  }

  // Puts each item into the bucket of its digit, in place, by following cycles.
  void Distribute(std::uint32_t begin, const std::uint32_t (&counts)[256], unsigned shift) {
    std::uint32_t next[256];
    std::uint32_t ends[256];
    std::uint32_t position = begin;
    for (unsigned digit = 0; digit < 256; ++digit) {
      next[digit] = position;
      position += counts[digit];
      ends[digit] = position;
    }
    for (unsigned digit = 0; digit < 256; ++digit) {
      while (next[digit] < ends[digit]) {
        SortItem item = items[next[digit]];
        unsigned home = Digit(item, shift);
        while (home != digit) {
          std::swap(item, items[next[home]++]);
          home = Digit(item, shift);
        }
        items[next[digit]++] = item;
      }
    }
  }

  SortItem* items;
  std::uint32_t count;
  const std::uint8_t* records;
  std::vector<Group> groups;
  std::vector<SameKeys> same;
};

}  // namespace

std::vector<SameKeys> SortRecords(std::span<SortItem> items, const std::uint8_t* records,
                                  bool ignoreCase) {
  return ignoreCase ? RadixSort<true>(items, records).Run()
                    : RadixSort<false>(items, records).Run();
}

}  // namespace quillory
