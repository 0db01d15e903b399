#include "sort/SortedOrder.h"

#include <algorithm>

#include "format/HeadwordOrder.h"
#include "format/KeyWords.h"

namespace quillory {
namespace {

// What the sort moves: the key's first eight bytes (folded under -i) as a number beside the
// entry index, so that most comparisons read no key at all.
struct SortItem {
  std::uint64_t prefix;
  std::uint32_t index;
};

constexpr std::size_t kWordBytes = 8;

// Eight bytes of `key` from `at` as LoadBigEndian gives them, zero past the key's end.
template <bool kFold>
std::uint64_t WordAt(std::string_view key, std::size_t at) {
  if (at >= key.size()) {
    return 0;
  }
  const std::uint64_t word = LoadBigEndian(key.data() + at, std::min(kWordBytes, key.size() - at));
  return kFold ? FoldWord(word) : word;
}

// HeadwordLess from byte `from` on, eight bytes at a time. Keys hold no 0x00, so the zero
// fill past a key's end orders below any byte the other key has there, which puts a proper
// prefix first exactly as the predicate does; and equal words mean equal bytes.
template <bool kFold>
bool KeyLessFrom(std::string_view x, std::string_view y, std::size_t from) {
  if constexpr (!kFold) {
    // memcmp outruns the loop below on the long space runs of many copies.
    if (x.size() >= from && y.size() >= from) {
      return LessCaseSensitive(x.substr(from), y.substr(from));
    }
  }
  for (std::size_t at = from; at < x.size() || at < y.size(); at += kWordBytes) {
    const std::uint64_t a = WordAt<kFold>(x, at);
    const std::uint64_t b = WordAt<kFold>(y, at);
    if (a != b) {
      return a < b;
    }
  }
  return false;
}

template <bool kFold>
std::vector<std::uint32_t> Sorted(const EntryStore& store) {
  std::vector<SortItem> items(store.Size());
  for (std::uint32_t i = 0; i < store.Size(); ++i) {
    items[i] = {WordAt<kFold>(store.Key(i), 0), i};
  }
  // Equal prefixes mean equal first words, so the comparison goes on after them.
  std::sort(items.begin(), items.end(), [&store](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    return KeyLessFrom<kFold>(store.Key(a.index), store.Key(b.index), kWordBytes);
  });
  std::vector<std::uint32_t> order(items.size());
  std::transform(items.begin(), items.end(), order.begin(),
                 [](const SortItem& item) { return item.index; });
  return order;
}

}  // namespace

std::vector<std::uint32_t> SortedOrder(const EntryStore& store, bool ignoreCase) {
  return ignoreCase ? Sorted<true>(store) : Sorted<false>(store);
}

}  // namespace quillory
