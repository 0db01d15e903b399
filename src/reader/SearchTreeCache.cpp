#include "reader/SearchTreeCache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "format/BigEndian.h"
#include "format/HeadwordOrder.h"

namespace quillory::reader {
namespace {

static_assert(HEADWORD_START_BYTES % 8 == 0);

// memcmp's order of the first count bytes of two starts, eight bytes at a time as big-endian
// numbers, with the bytes past count masked off: every probe of a search makes this
// comparison, which a call to the library's memcmp for so few bytes would dominate.
int CompareFirstBytes(const char* a, const char* b, std::size_t count) {
  for (std::size_t at = 0; at < count; at += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    x = SwapBigEndian(x);
    y = SwapBigEndian(y);
    if (count - at < 8) {
      const std::uint64_t kept = ~std::uint64_t{0} << (64 - 8 * (count - at));
      x &= kept;
      y &= kept;
    }
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace

KeyStart::KeyStart(std::string_view key, bool ignoreCase)
    : bytes{}, held(std::min(key.size(), HEADWORD_START_BYTES)), size(key.size()) {
  for (std::size_t i = 0; i < held; ++i) {
    bytes[i] = static_cast<char>(OrderByte(static_cast<unsigned char>(key[i]), ignoreCase));
  }
}

bool CompareStart(const HeadwordStart& headword, const KeyStart& key, KeyComparison& result) {
  const std::size_t common = std::min<std::size_t>(headword.length, key.held);
  const int order = CompareFirstBytes(headword.bytes, key.bytes, common);
  if (order != 0) {
    result = {order < 0 ? -1 : 1, false};
    return true;
  }
  if (common == key.size) {
    // The whole key matched: the headword starts with it, and is it or longer.
    const bool same = headword.complete && headword.length == key.size;
    result = {same ? 0 : 1, true};
    return true;
  }
  if (headword.complete && common == headword.length) {
    result = {-1, false};  // a shorter start of the key
    return true;
  }
  return false;
}

SearchTreeCache::SearchTreeCache(std::uint32_t entryCount, unsigned levels) {
  // A search over n entries takes at most bit_width(n) probes: each halves what is left.
  levels = std::min<unsigned>(levels, static_cast<unsigned>(std::bit_width(entryCount)));
  if (levels == 0) {
    return;
  }
  const std::uint32_t count = std::uint32_t{1} << levels;
  // calloc: zero is Empty, and large blocks come as untouched zero pages.
  nodes.reset(static_cast<Node*>(std::calloc(count, sizeof(Node))));
  nodeCount = nodes != nullptr ? count : 0;  // without memory, searches go without the cache
}

void SearchTreeCache::Free::operator()(Node* nodes) const {
  std::free(nodes);
}

bool SearchTreeCache::Claim(Node& node) {
  std::uint32_t expected = Empty;
  return std::atomic_ref<std::uint32_t>(node.state)
      .compare_exchange_strong(expected, Filling, std::memory_order_acquire);
}

void SearchTreeCache::Publish(Node& node, std::uint32_t state) {
  std::atomic_ref<std::uint32_t>(node.state).store(state, std::memory_order_release);
}

}  // namespace quillory::reader
