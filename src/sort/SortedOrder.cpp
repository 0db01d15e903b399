#include "sort/SortedOrder.h"

#include <algorithm>

#include "sort/HeadwordLess.h"
#include "sort/KeyWords.h"

namespace quillory {
namespace {

// What the sort moves: the key's first eight bytes (folded under -i) as a number beside the
// entry index, so that most comparisons read no key at all.
struct SortItem {
  std::uint64_t prefix;
  std::uint32_t index;
};

constexpr std::size_t kPrefixBytes = 8;

}  // namespace

std::vector<std::uint32_t> SortedOrder(const EntryStore& store, bool ignoreCase) {
  std::vector<SortItem> items(store.Size());
  for (std::uint32_t i = 0; i < store.Size(); ++i) {
    const std::string_view key = store.Key(i);
    const std::uint64_t prefix = LoadBigEndian(key.data(), std::min(kPrefixBytes, key.size()));
    items[i] = {ignoreCase ? FoldWord(prefix) : prefix, i};
  }
  const HeadwordLess less = ChooseHeadwordLess(ignoreCase);
  // Keys hold no 0x00, so the zero fill of a short key orders below any byte another key
  // could have there: unequal prefixes decide exactly as the whole keys do. Equal prefixes
  // mean both keys share those bytes (a short key cannot tie with any other unique key),
  // and the rest decides.
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    std::string_view x = store.Key(a.index);
    std::string_view y = store.Key(b.index);
    if (x.size() >= kPrefixBytes && y.size() >= kPrefixBytes) {
      x.remove_prefix(kPrefixBytes);
      y.remove_prefix(kPrefixBytes);
    }
    return less(x, y);
  });
  std::vector<std::uint32_t> order(items.size());
  std::transform(items.begin(), items.end(), order.begin(),
                 [](const SortItem& item) { return item.index; });
  return order;
}

}  // namespace quillory
