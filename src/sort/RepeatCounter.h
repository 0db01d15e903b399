// Counts repeated headwords while the source is read, so that the spaces their copies will
// carry count toward the format's limit before the whole source is in memory: one headword
// repeated without end (`yes` through a pipe) is refused within a few hundred kilobytes.
//
// The k-th repetition of a headword is made unique by at least k appended spaces (the copies
// of one headword take distinct space counts from 1 up), so Add's count never exceeds what the
// copies will carry; the exact count is made after the sort. Keys are remembered in a table of
// fixed size, one per slot: a key pushed out of it by another starts over, which can only make
// the count lower.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillory {

class RepeatCounter {
 public:
  explicit RepeatCounter(bool ignoreCase);

  // The record of key starting at `offset` in records (which must stay where they are while
  // counted, or be moved all together with their offsets), whose first bytes the sort already
  // read into keyWord (folded as the ordering folds): returns the spaces it will carry at
  // least, 0 for a key not seen before. Cost: a multiplication, one slot, and a comparison of
  // the keys only when their lengths and first bytes agree.
  std::uint32_t Add(const std::uint8_t* records, std::uint32_t offset, std::string_view key,
                    std::uint32_t keyWord);

 private:
  struct Slot {
    std::uint32_t offsetPlusOne = 0;  // 0: empty
    std::uint32_t keyLength = 0;
    std::uint32_t keyWord = 0;
    std::uint32_t copies = 0;  // repetitions seen after the first
  };
  static constexpr unsigned SLOT_BITS = 14;

  bool ignoreCase;
  std::vector<Slot> slots;
};

}  // namespace quillory
