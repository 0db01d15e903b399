#include "reader/SearchTreeCache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "format/HeadwordOrder.h"

namespace quillory::reader {

KeyStart::KeyStart(std::string_view key, bool ignoreCase)
    : held(std::min(key.size(), HEADWORD_START_BYTES)), size(key.size()) {
  for (std::size_t i = 0; i < held; ++i) {
    const auto byte = static_cast<unsigned char>(key[i]);
    bytes[i] = static_cast<char>(ignoreCase ? FoldByte(byte) : byte);
  }
}

bool CompareStart(const HeadwordStart& headword, const KeyStart& key, KeyComparison& result) {
  const std::size_t common = std::min<std::size_t>(headword.length, key.held);
  const int order = std::memcmp(headword.bytes, key.bytes, common);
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
  // calloc: zero is EMPTY, and large blocks come as untouched zero pages.
  nodes.reset(static_cast<Node*>(std::calloc(count, sizeof(Node))));
  nodeCount = nodes != nullptr ? count : 0;  // without memory, searches go without the cache
}

void SearchTreeCache::Free::operator()(Node* nodes) const {
  std::free(nodes);
}

bool SearchTreeCache::Claim(Node& node) {
  std::uint32_t expected = EMPTY;
  return std::atomic_ref<std::uint32_t>(node.state)
      .compare_exchange_strong(expected, FILLING, std::memory_order_acquire);
}

void SearchTreeCache::Publish(Node& node, std::uint32_t state) {
  std::atomic_ref<std::uint32_t>(node.state).store(state, std::memory_order_release);
}

}  // namespace quillory::reader
