#include "sort/RepeatCounter.h"

#include "format/HeadwordOrder.h"

namespace quillory {

RepeatCounter::RepeatCounter(bool ignoreCase)
    : ignoreCase(ignoreCase), hash(ChooseKeyHash(ignoreCase)), slots(SLOTS) {}

std::uint64_t RepeatCounter::Add(const std::uint8_t* records, std::uint32_t offset,
                                 std::string_view key) {
  Slot& slot = slots[hash(key) & (SLOTS - 1)];
  if (slot.offsetPlusOne != 0 && slot.keyLength == key.size()) {
    const std::string_view held(reinterpret_cast<const char*>(records) + slot.offsetPlusOne - 1,
                                slot.keyLength);
    if (SameHeadword(held, key, ignoreCase)) {
      return ++slot.copies;
    }
  }
  slot = {offset + 1, static_cast<std::uint32_t>(key.size()), 0};
  return 0;
}

}  // namespace quillory
