// The first bytes of the headwords probed by the top levels of a binary search over the whole
// dictionary, kept side by side so those probes touch neither the offset table nor the entries.
// A search over [0, entry count) always probes the same entries in its first levels: they form
// an implicit tree, node 1 its root and nodes 2k and 2k + 1 the children of node k (taken when
// the probe's headword does not order before the key, and when it does). The nodes are laid out
// level by level, so the top levels stay in the processor's caches.
//
// Nodes are filled on first visit, never at opening, so opening costs the same whatever the
// entry count. The members are safe to call from several threads at once: one thread claims an
// empty node and fills it while the others search as if there were no cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "reader/HeadwordProbes.h"
#include "reader/Prefetch.h"

namespace quillory::reader {

// How many headword bytes a node holds.
inline constexpr std::size_t HEADWORD_START_BYTES = 16;

// The start of one headword, with 'A'..'Z' folded in an ignore-case dictionary, so it compares
// as the file's ordering compares.
struct HeadwordStart {
  char bytes[HEADWORD_START_BYTES];
  std::uint8_t length;  // bytes held, 1 to HEADWORD_START_BYTES
  bool complete;        // the headword ends after them; otherwise it is longer
};

// The start of a search key, folded as the headword starts are.
struct KeyStart {
  KeyStart(std::string_view key, bool ignoreCase);
  char bytes[HEADWORD_START_BYTES];
  std::size_t held;  // min(size, HEADWORD_START_BYTES)
  std::size_t size;  // the whole key's
};

// How the headword stands to the key, as CompareHeadword would answer for a sound entry;
// false when the bytes held do not decide it (both are longer than HEADWORD_START_BYTES
// and those bytes are equal).
bool CompareStart(const HeadwordStart& headword, const KeyStart& key, KeyComparison& result);

class SearchTreeCache {
 public:
  // The most levels kept: 2^16 nodes of 32 bytes, 2 MB at most.
  static constexpr unsigned MAX_LEVELS = 16;

  // For a search over entryCount entries, of at most levels levels. Allocates memory that the
  // system gives as zero pages on first touch, so nothing is written here.
  SearchTreeCache(std::uint32_t entryCount, unsigned levels = MAX_LEVELS);

  // Nodes below this number exist (node 0 does not, so the root is node 1).
  std::uint32_t NodeCount() const { return nodeCount; }

  // Asks the processor to start loading the nodes PREFETCH_LEVELS levels below node, which a
  // search reaches that many probes later: the lower levels lie outside the processor's
  // nearest caches, and their loads then overlap the probes above them instead of following.
  static constexpr unsigned PREFETCH_LEVELS = 3;
  void PrefetchBelow(std::uint32_t node) const {
    const std::uint64_t first = std::uint64_t{node} << PREFETCH_LEVELS;
    if (first < nodeCount) {
      // The 2^PREFETCH_LEVELS nodes there stand side by side.
      PrefetchBytes(&nodes[first], sizeof(Node) << PREFETCH_LEVELS);
    }
  }

  // The headword start of node's entry; fill(HeadwordStart&) -> bool computes it on the first
  // visit, answering false when the entry cannot be cached (damaged, say), which is remembered.
  // Nothing while the node is unusable or another thread is filling it.
  // Precondition: 1 <= node < NodeCount().
  template <class Fill>
  const HeadwordStart* Find(std::uint32_t node, Fill&& fill) const {
    Node& slot = nodes[node];
    std::uint32_t state = LoadState(slot);
    if (state == Filled) {
      return &slot.headword;
    }
    if (state != Empty || !Claim(slot)) {
      return nullptr;
    }
    const bool filled = fill(slot.headword);
    Publish(slot, filled ? Filled : Unusable);
    return filled ? &slot.headword : nullptr;
  }

 private:
  enum NodeState : std::uint32_t { Empty = 0, Filling, Filled, Unusable };

  // 32 bytes, so a node never straddles a cache line.
  struct alignas(32) Node {
    std::uint32_t state;     // accessed only atomically
    HeadwordStart headword;  // written only by the thread that claimed the node, before Filled
  };
  static_assert(sizeof(Node) == 32);

  static std::uint32_t LoadState(Node& node) {
    return std::atomic_ref<std::uint32_t>(node.state).load(std::memory_order_acquire);
  }
  static bool Claim(Node& node);
  static void Publish(Node& node, std::uint32_t state);

  struct Free {
    void operator()(Node* nodes) const;
  };
  std::unique_ptr<Node[], Free> nodes;
  std::uint32_t nodeCount = 0;
};

}  // namespace quillory::reader
