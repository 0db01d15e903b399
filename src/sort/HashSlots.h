// An open-addressing table of 32-bit values, each beside 32 bits of its key's hash. The
// caller keeps the keys and says which value matches, so a probe reads a key only when the
// hashes agree, and a slot costs eight bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillory {

class HashSlots {
 public:
  static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

  HashSlots() : slots(FIRST_CAPACITY) {}

  // The value whose key has `hash` and satisfies `matches(value)`, or NONE.
  template <typename Matches>
  std::uint32_t Find(std::uint64_t hash, Matches&& matches) const {
    const std::uint32_t tag = Tag(hash);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = Home(tag); slots[at].value != NONE; at = (at + 1) & mask) {
      if (slots[at].tag == tag && matches(slots[at].value)) {
        return slots[at].value;
      }
    }
    return NONE;
  }

  // Adds `value` (not NONE) under `hash`; the caller has made sure no value matches yet.
  void Insert(std::uint64_t hash, std::uint32_t value) {
    if (2 * (count + 1) > slots.size()) {
      Grow();
    }
    Place({Tag(hash), value});
    ++count;
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t value = NONE;
  };
  static constexpr std::size_t FIRST_CAPACITY = 16;

  static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  // The home slot comes from the tag alone, so growing needs no key; multiplying by an odd
  // constant first keeps the whole tag useful for telling keys apart.
  std::size_t Home(std::uint32_t tag) const {
    const std::uint64_t spread = tag * std::uint64_t{0x9E3779B97F4A7C15};
    return static_cast<std::size_t>(spread >> (64 - std::countr_zero(slots.size())));
  }
  void Place(Slot slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = Home(slot.tag);
    while (slots[at].value != NONE) {
      at = (at + 1) & mask;
    }
    slots[at] = slot;
  }
  void Grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    for (const Slot& slot : old) {
      if (slot.value != NONE) {
        Place(slot);
      }
    }
  }

  std::vector<Slot> slots;
  std::size_t count = 0;
};

}  // namespace quillory
