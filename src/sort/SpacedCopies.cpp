#include "sort/SpacedCopies.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "format/HeadwordOrder.h"
#include "sort/HashSlots.h"
#include "sort/KeyHash.h"
#include "sort/RecordKeys.h"

namespace quillory {
namespace {

constexpr std::uint8_t SPACE = 0x20;

std::string_view KeyAt(const std::uint8_t* records, std::uint32_t offset) {
  const char* key = reinterpret_cast<const char*>(records + offset);
  return {key, std::strlen(key)};
}

std::string_view WithoutTrailingSpaces(std::string_view key) {
  const std::size_t last = key.find_last_not_of(' ');
  return key.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

int Sign(std::uint64_t a, std::uint64_t b) {
  return (a > b) - (a < b);
}

// Byte order of two spaced keys, folded under -i; runs of appended spaces are compared by
// their lengths, so the cost does not grow with the spaces.
int CompareSpaced(const SpacedKey& x, const SpacedKey& y, bool ignoreCase) {
  if (x.key.size() < y.key.size()) {
    return -CompareSpaced(y, x, ignoreCase);
  }
  const std::size_t common = y.key.size();
  if (const int order =
          CompareHeadwords(x.key.substr(0, common), y.key.substr(0, common), ignoreCase)) {
    return order;
  }
  // x's own bytes beyond y's go against y's spaces.
  const std::size_t beyond = x.key.size() - common;
  const std::size_t facing = static_cast<std::size_t>(std::min<std::uint64_t>(beyond, y.spaces));
  for (std::size_t i = 0; i < facing; ++i) {
    const unsigned char byte = FoldByte(static_cast<unsigned char>(x.key[common + i]));
    if (byte != SPACE) {
      return byte < SPACE ? -1 : 1;
    }
  }
  if (facing < beyond) {
    return 1;  // y ends while x goes on
  }
  return Sign(x.spaces, y.spaces - facing);
}

// The smallest count of spaces not yet taken from a given count up. Most headwords have a
// copy or two, looked through in a few steps; for more, a chain of taken counts is skipped in
// one step, so n copies of one headword cost O(n), not O(n^2).
class FreeCounts {
 public:
  std::uint64_t TakeFrom(std::uint64_t count) {
    if (few.size() < FEW) {
      while (std::find(few.begin(), few.end(), count) != few.end()) {
        ++count;
      }
      few.push_back(count);
      return count;
    }
    if (nextTry.empty()) {
      for (const std::uint64_t taken : few) {
        nextTry[taken] = taken + 1;
      }
    }
    return TakeFromMany(count);
  }

 private:
  static constexpr std::size_t FEW = 8;

  std::uint64_t TakeFromMany(std::uint64_t count) {
    std::uint64_t free = count;
    for (auto next = nextTry.find(free); next != nextTry.end(); next = nextTry.find(free)) {
      free = next->second;
    }
    // Every count on the way now leads straight to the one beyond the count taken here.
    for (auto next = nextTry.find(count); next != nextTry.end(); next = nextTry.find(count)) {
      count = std::exchange(next->second, free + 1);
    }
    nextTry[free] = free + 1;
    return free;
  }

  std::vector<std::uint64_t> few;                            // taken counts, while few
  std::unordered_map<std::uint64_t, std::uint64_t> nextTry;  // taken count -> where to look on
};

struct Member {
  std::uint32_t family;
  std::uint32_t offset;
  std::uint32_t position;  // in the sorted items, or NO_POSITION until looked up
};

struct Moved {
  SortItem item;
  // Its position in the sorted items; once it is taken out, how many of the others stood
  // before it; then how many of them order before its new key.
  std::uint32_t from;
  std::uint32_t spaces;
  SpacedKey key;
};

template <bool FOLD>
std::uint32_t PositionOf(std::span<const SortItem> items, const std::uint8_t* records,
                         std::uint32_t offset) {
  // Keys differ outside runs of copies, and a run is in offset order.
  const auto at = std::lower_bound(
      items.begin(), items.end(), offset, [&](const SortItem& item, std::uint32_t wanted) {
        const int order = CompareKeysFrom<FOLD>(records + item.offset, records + wanted, 0);
        return order < 0 || (order == 0 && item.offset < wanted);
      });
  return static_cast<std::uint32_t>(at - items.begin());
}

}  // namespace

std::vector<SpacedCopy> FindSpacedCopies(std::span<const SortItem> items,
                                         std::span<const SameKeys> same,
                                         std::span<const std::uint32_t> spaceEnded,
                                         const std::uint8_t* records, bool ignoreCase,
                                         KeyHash hash) {
  std::vector<SpacedCopy> copies;
  if (same.empty()) {
    return copies;  // no copies: every key is unique as it stands
  }

  // A family: every key that is one headword with some count of trailing spaces.
  std::vector<std::string_view> familyBases;
  HashSlots families;
  const auto familyOf = [&](std::string_view base, bool add) {
    const std::uint64_t baseHash = hash(base);
    std::uint32_t family = families.Find(baseHash, [&](std::uint32_t candidate) {
      return SameHeadword(familyBases[candidate], base, ignoreCase);
    });
    if (family == HashSlots::NONE && add) {
      family = static_cast<std::uint32_t>(familyBases.size());
      familyBases.push_back(base);
      families.Insert(baseHash, family);
    }
    return family;
  };

  std::vector<Member> members;
  for (const SameKeys& run : same) {
    const std::uint32_t family =
        familyOf(WithoutTrailingSpaces(KeyAt(records, items[run.begin].offset)), true);
    for (std::uint32_t position = run.begin; position < run.end; ++position) {
      members.push_back({family, items[position].offset, position});
    }
  }
  for (const std::uint32_t offset : spaceEnded) {
    const std::uint32_t family = familyOf(WithoutTrailingSpaces(KeyAt(records, offset)), false);
    if (family != HashSlots::NONE) {
      members.push_back({family, offset, NO_POSITION});
    }
  }
  // Within a family, source order; a copy that also ends in a space is listed once.
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    return a.family != b.family
               ? a.family < b.family
               : (a.offset != b.offset ? a.offset < b.offset : a.position < b.position);
  });
  members.erase(std::unique(members.begin(), members.end(),
                            [](const Member& a, const Member& b) { return a.offset == b.offset; }),
                members.end());

  for (std::size_t first = 0; first < members.size();) {
    std::size_t last = first;
    FreeCounts taken;
    const std::size_t baseLength = familyBases[members[first].family].size();
    for (; last < members.size() && members[last].family == members[first].family; ++last) {
      const Member& member = members[last];
      const std::string_view key = KeyAt(records, member.offset);
      const std::uint64_t own = key.size() - baseLength;
      const std::uint64_t spaces = taken.TakeFrom(own) - own;
      if (spaces == 0) {
        continue;
      }
      copies.push_back({member.offset, member.position, spaces});
    }
    first = last;
  }
  std::sort(copies.begin(), copies.end(),
            [](const SpacedCopy& a, const SpacedCopy& b) { return a.offset < b.offset; });
  return copies;
}

UniqueKeys MakeKeysUnique(std::span<SortItem> items, std::span<const SameKeys> same,
                          std::span<const std::uint32_t> spaceEnded, const std::uint8_t* records,
                          bool ignoreCase, std::uint64_t room, KeyHash hash) {
  UniqueKeys result;
  const std::vector<SpacedCopy> copies =
      FindSpacedCopies(items, same, spaceEnded, records, ignoreCase, hash);
  for (const SpacedCopy& copy : copies) {
    result.addedBytes += copy.spaces;
  }
  if (result.addedBytes >= room) {
    return {false, result.addedBytes, {}};
  }
  std::vector<Moved> moved;
  for (const SpacedCopy& copy : copies) {
    std::uint32_t position = copy.position;
    if (position == NO_POSITION) {
      position = ignoreCase ? PositionOf<true>(items, records, copy.offset)
                            : PositionOf<false>(items, records, copy.offset);
    }
    moved.push_back({items[position],
                     position,
                     static_cast<std::uint32_t>(copy.spaces),
                     {KeyAt(records, copy.offset), copy.spaces}});
  }
  if (moved.empty()) {
    return result;
  }

  // Take the moved items out, keeping the others in order.
  std::sort(moved.begin(), moved.end(),
            [](const Moved& a, const Moved& b) { return a.from < b.from; });
  std::uint32_t kept = moved.front().from;
  for (std::size_t m = 0; m < moved.size(); ++m) {
    const std::uint32_t position = moved[m].from;
    const std::uint32_t next =
        m + 1 < moved.size() ? moved[m + 1].from : static_cast<std::uint32_t>(items.size());
    moved[m].from = kept;
    kept = static_cast<std::uint32_t>(
        std::copy(items.begin() + position + 1, items.begin() + next, items.begin() + kept) -
        items.begin());
  }
  const std::span<SortItem> others = items.first(kept);

  // Find each one's place among the others. Spaces only make a key larger, so its place is
  // at or after its old one, and mostly close behind: a search that doubles its steps from
  // there reads few records.
  for (Moved& one : moved) {
    const auto orderBefore = [&](const SortItem& item) {
      return CompareSpaced({KeyAt(records, item.offset), 0}, one.key, ignoreCase) < 0;
    };
    std::uint32_t low = one.from;
    std::uint32_t step = 1;
    while (low + step <= kept && orderBefore(others[low + step - 1])) {
      low += step;
      step *= 2;
    }
    const std::uint32_t high = std::min(low + step - 1, kept);
    one.from = static_cast<std::uint32_t>(
        std::partition_point(others.begin() + low, others.begin() + high, orderBefore) -
        others.begin());
  }
  // In the order of their new keys: by place, and by key where places are the same, as they
  // are for copies of one headword.
  std::sort(moved.begin(), moved.end(), [&](const Moved& a, const Moved& b) {
    return a.from != b.from ? a.from < b.from : CompareSpaced(a.key, b.key, ignoreCase) < 0;
  });

  // Put them back, from the back.
  std::uint32_t end = kept;
  for (std::size_t m = moved.size(); m-- > 0;) {
    const std::uint32_t before = moved[m].from;
    const std::uint32_t finalPosition = before + static_cast<std::uint32_t>(m);
    std::copy_backward(items.begin() + before, items.begin() + end,
                       items.begin() + finalPosition + 1 + (end - before));
    end = before;
    items[finalPosition] = moved[m].item;
    result.added.push_back({finalPosition, moved[m].spaces});
  }
  std::reverse(result.added.begin(), result.added.end());
  return result;
}

}  // namespace quillory
