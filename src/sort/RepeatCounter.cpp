#include "sort/RepeatCounter.h"

#include "format/HeadwordOrder.h"

namespace quillory {

RepeatCounter::RepeatCounter(bool ignoreCase)
    : ignoreCase(ignoreCase), slots(std::size_t{1} << SLOT_BITS) {}

std::uint32_t RepeatCounter::Add(const std::uint8_t* records, std::uint32_t offset,
                                 std::string_view key, std::uint32_t keyWord) {
  const auto length = static_cast<std::uint32_t>(key.size());
  // Fibonacci hashing of the first bytes and the length: keys that share both share a slot,
  // and the comparison below tells them apart.
  const std::uint32_t mixed = (keyWord ^ (length * 0x9E3779B9u)) * 0x9E3779B9u;
  Slot& slot = slots[mixed >> (32 - SLOT_BITS)];
  if (slot.keyWord == keyWord && slot.keyLength == length && slot.offsetPlusOne != 0) {
    const std::string_view held(reinterpret_cast<const char*>(records) + slot.offsetPlusOne - 1,
                                length);
    if (SameHeadword(held, key, ignoreCase)) {
      return ++slot.copies;
    }
  }
  slot = {offset + 1, length, keyWord, 0};
  return 0;
}

}  // namespace quillory
