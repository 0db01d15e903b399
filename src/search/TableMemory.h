// The memory of the headword tables and the budget that bounds it (TableBudget's Shelf).
//
// Each array of a table lives in a private anonymous mapping of its own, charged to the shelf
// as it is mapped and refunded when it is unmapped. So the budget counts a table from its
// first headword to its last reader (being made, kept, or read after it was dropped), and the
// pages of a table freed go back to the system at once: freed through malloc, they would stay
// in the heap of the thread that made them.
#pragma once

#include <quillory/search.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>

namespace quillory::search {

struct HeadwordTable;

// The tables a TableBudget keeps, each under the key of the one who made it, in order of use,
// and the bytes charged to it. Lock order: a Searcher's table lock, then the shelf's.
// Hidden, as everything here: the library exports what the public headers declare, and this is
// its own.
struct __attribute__((visibility("hidden"))) TableBudget::Shelf {
  explicit Shelf(std::size_t bytes) : bytes(bytes) {}
  // The table kept under key, now the most recently used; null where none is kept.
  std::shared_ptr<const HeadwordTable> Find(const void* key);
  // Keeps table (its tableBytes charged already) under key as the most recently used; where one
  // is kept there already (a precondition broken), keeps that one.
  void Keep(const void* key, std::shared_ptr<const HeadwordTable> table, std::size_t tableBytes);
  // Drops what is kept under key (its Searcher goes).
  void Forget(const void* key);
  // Whether a table is kept under key, its order of use unchanged.
  bool Holds(const void* key) const;

  // Charges n bytes, first dropping the kept tables no scan reads, the least recently used
  // first, until they fit. False, with nothing charged or dropped, where they cannot fit even
  // then: the rest of the budget is held by tables being made or read.
  [[nodiscard]] bool Charge(std::size_t n);
  // Gives back bytes Charge took. Takes no lock.
  void Refund(std::size_t n) { used.fetch_sub(n, std::memory_order_relaxed); }

  struct Kept {
    const void* key;
    std::shared_ptr<const HeadwordTable> table;
    std::size_t bytes;
  };
  const std::size_t bytes;
  // Charged now; only Charge, under the lock, adds to it, so a refund on the way only helps.
  std::atomic<std::size_t> used{0};
  mutable std::mutex mutex;  // over what follows
  std::uint64_t dropped = 0;
  std::list<Kept> order;  // the most recently used first
  std::unordered_map<const void*, std::list<Kept>::iterator> where;
};

// Bytes charged to a shelf, refunded when it goes. The shelf outlives it: a Searcher's tables go
// before the budget it holds.
class __attribute__((visibility("hidden"))) TableCharge {
 public:
  explicit TableCharge(TableBudget::Shelf& shelf) : shelf(&shelf) {}
  TableCharge(TableCharge&& other) noexcept : shelf(other.shelf), bytes(other.bytes) {
    other.bytes = 0;
  }
  TableCharge& operator=(TableCharge&&) = delete;
  ~TableCharge() { shelf->Refund(bytes); }

  // Charges more bytes; false (nothing charged) where the shelf refuses.
  [[nodiscard]] bool Grow(std::size_t more);
  void Shrink(std::size_t less);  // at most Bytes()
  std::size_t Bytes() const { return bytes; }

 private:
  TableBudget::Shelf* shelf;
  std::size_t bytes = 0;
};

// Bytes in a mapping of their own that grows without being copied (the system moves its
// pages), charged as it is mapped: the charge is the mapping's length, an eighth (at least a
// page) more than written while it grows, the pages written after Fit. So the budget bounds the
// tables' address space as well as their resident pages. Freed with the mapping. Under
// AddressSanitizer, allocated with realloc instead, so that the sanitizer's checks hold.
class __attribute__((visibility("hidden"))) TableBlock {
 public:
  explicit TableBlock(TableBudget::Shelf& shelf) : charge(shelf) {}
  TableBlock(TableBlock&& other) noexcept;
  TableBlock& operator=(TableBlock&&) = delete;
  TableBlock(const TableBlock&) = delete;
  ~TableBlock();

  // Appends n bytes; false where the budget or the system refuses them (nothing appended).
  [[nodiscard]] bool Append(const void* from, std::size_t n) {
    if (size + n > mapped && !Grow(size + n))
      return false;
    if (n > 0)
      std::memcpy(data + size, from, n);
    size += n;
    return true;
  }
  // Maps (and charges) room for bytes in all, for a size known before it is written.
  [[nodiscard]] bool Reserve(std::size_t bytes);
  // Unmaps what lies past the last page written, and refunds it.
  void Fit();

  const char* Data() const { return data; }
  std::size_t Size() const { return size; }
  std::size_t Charged() const { return charge.Bytes(); }

 private:
  bool Grow(std::size_t wanted);  // mapped to at least wanted, an eighth more
  bool Map(std::size_t bytes);    // mapped (and charged) to bytes, a multiple of a page
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t mapped = 0;  // the charge's bytes
  TableCharge charge;
};

// An array of T (plain bytes) in a TableBlock.
template <typename T>
class __attribute__((visibility("hidden"))) TableArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit TableArray(TableBudget::Shelf& shelf) : block(shelf) {}
  [[nodiscard]] bool PushBack(T value) { return block.Append(&value, sizeof value); }
  [[nodiscard]] bool Append(const T* values, std::size_t count) {
    return block.Append(values, count * sizeof(T));
  }
  [[nodiscard]] bool Reserve(std::size_t count) { return block.Reserve(count * sizeof(T)); }
  void Fit() { block.Fit(); }

  const T* data() const { return reinterpret_cast<const T*>(block.Data()); }
  std::size_t size() const { return block.Size() / sizeof(T); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T& operator[](std::size_t i) const { return data()[i]; }
  std::size_t Bytes() const { return block.Charged(); }  // charged

 private:
  TableBlock block;
};

}  // namespace quillory::search
