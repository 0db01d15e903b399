#include "search/TableMemory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "search/HeadwordTable.h"
#include "sysfile/Sanitizers.h"

namespace quillory::search {
namespace {

// Mappings where the system has them; realloc elsewhere and under the sanitizer.
#if defined(__linux__)
constexpr bool MAPPED = !ADDRESS_SANITIZED;
#else
constexpr bool MAPPED = false;
#endif

std::size_t PageBytes() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundUp(std::size_t bytes, std::size_t step) {
  return (bytes + step - 1) / step * step;
}

// The block at data of mapped bytes as newBytes (0: freed); null where the system refuses,
// data then untouched.
char* Remap(char* data, std::size_t mapped, std::size_t newBytes) {
#if defined(__linux__)
  if constexpr (MAPPED) {
    if (newBytes == 0) {
      if (data != nullptr)
        munmap(data, mapped);
      return nullptr;
    }
    void* moved = data != nullptr ? mremap(data, mapped, newBytes, MREMAP_MAYMOVE)
                                  : mmap(nullptr, newBytes, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved == MAP_FAILED)
      return nullptr;
#if defined(MADV_NOHUGEPAGE)
    // Pages as written, never a huge page's worth: what is charged is what is resident, even
    // where the system makes huge pages of every mapping (a remapped block keeps the advice).
    if (data == nullptr)
      madvise(moved, newBytes, MADV_NOHUGEPAGE);
#endif
    return static_cast<char*>(moved);
  }
#endif
  (void)mapped;
  if (newBytes == 0) {
    std::free(data);
    return nullptr;
  }
  return static_cast<char*>(std::realloc(data, newBytes));
}

}  // namespace

std::shared_ptr<const HeadwordTable> TableBudget::Shelf::Find(const void* key) {
  std::lock_guard lock(mutex);
  const auto found = where.find(key);
  if (found == where.end())
    return nullptr;
  order.splice(order.begin(), order, found->second);
  return found->second->table;
}

bool TableBudget::Shelf::Holds(const void* key) const {
  std::lock_guard lock(mutex);
  return where.contains(key);
}

void TableBudget::Shelf::Keep(const void* key, std::shared_ptr<const HeadwordTable> table,
                              std::size_t tableBytes) {
  std::lock_guard lock(mutex);
  if (where.contains(key))
    return;  // table freed by its holders, after the lock
  order.push_front({key, std::move(table), tableBytes});
  where.emplace(key, order.begin());
}

void TableBudget::Shelf::Forget(const void* key) {
  std::shared_ptr<const HeadwordTable> freed;  // after the lock
  std::lock_guard lock(mutex);
  const auto found = where.find(key);
  if (found == where.end())
    return;
  freed = std::move(found->second->table);
  order.erase(found->second);
  where.erase(found);
}

bool TableBudget::Shelf::Charge(std::size_t n) {
  while (true) {
    std::shared_ptr<const HeadwordTable> freed;  // after the lock, which its refund skips
    {
      std::lock_guard lock(mutex);
      const std::size_t now = used.load(std::memory_order_relaxed);
      if (n <= bytes && now <= bytes - n) {
        used.fetch_add(n, std::memory_order_relaxed);
        return true;
      }
      // Only a table the shelf alone holds gives its bytes back when dropped; under the lock no
      // scan can take one more.
      std::size_t freeable = 0;
      for (const Kept& kept : order)
        freeable += kept.table.use_count() == 1 ? kept.bytes : 0;
      if (n > bytes || now - std::min(now, freeable) > bytes - n)
        return false;
      auto last = std::find_if(order.rbegin(), order.rend(),
                               [](const Kept& kept) { return kept.table.use_count() == 1; });
      freed = std::move(last->table);
      where.erase(last->key);
      order.erase(std::next(last).base());
      ++dropped;
    }
  }
}

bool TableCharge::Grow(std::size_t more) {
  if (!shelf->Charge(more))
    return false;
  bytes += more;
  return true;
}

void TableCharge::Shrink(std::size_t less) {
  shelf->Refund(less);
  bytes -= less;
}

TableBlock::TableBlock(TableBlock&& other) noexcept
    : data(other.data), size(other.size), mapped(other.mapped), charge(std::move(other.charge)) {
  other.data = nullptr;
  other.size = 0;
  other.mapped = 0;
}

TableBlock::~TableBlock() {
  Remap(data, mapped, 0);
}

bool TableBlock::Map(std::size_t bytes) {
  if (bytes > mapped && !charge.Grow(bytes - mapped))
    return false;
  char* moved = Remap(data, mapped, bytes);
  if (moved == nullptr && bytes > 0) {
    if (bytes > mapped)
      charge.Shrink(bytes - mapped);
    return false;
  }
  if (bytes < mapped)
    charge.Shrink(mapped - bytes);
  data = moved;
  mapped = bytes;
  return true;
}

bool TableBlock::Reserve(std::size_t bytes) {
  const std::size_t wanted = RoundUp(bytes, PageBytes());
  return wanted <= mapped || Map(wanted);
}

bool TableBlock::Grow(std::size_t wanted) {
  const std::size_t page = PageBytes();
  return Map(std::max(RoundUp(wanted, page), mapped + RoundUp(std::max(mapped / 8, page), page)));
}

void TableBlock::Fit() {
  const std::size_t fitted = RoundUp(size, PageBytes());
  if (fitted >= mapped)
    return;
#if defined(__linux__)
  if (MAPPED && fitted > 0) {
    if (mremap(data, mapped, fitted, 0) != MAP_FAILED) {  // in place
      charge.Shrink(mapped - fitted);
      mapped = fitted;
    }
    return;
  }
#endif
  (void)Map(fitted);  // freed, or reallocated smaller (where that fails, kept as it is)
}

TableBudget::TableBudget(std::size_t bytes) : shelf(std::make_unique<Shelf>(bytes)) {}
TableBudget::~TableBudget() = default;

std::size_t TableBudget::Bytes() const {
  return shelf->bytes;
}

std::size_t TableBudget::Used() const {
  return shelf->used.load(std::memory_order_relaxed);
}

std::size_t TableBudget::Kept() const {
  std::lock_guard lock(shelf->mutex);
  return shelf->order.size();
}

std::uint64_t TableBudget::Dropped() const {
  std::lock_guard lock(shelf->mutex);
  return shelf->dropped;
}

}  // namespace quillory::search
