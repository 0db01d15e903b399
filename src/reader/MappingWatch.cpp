#include "reader/MappingWatch.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace quillory::reader {
namespace {

constexpr std::uint64_t NOT_CUT = ~std::uint64_t{0};

// A registered mapping. The handler reads the slots with atomic loads only: a slot is matched
// when begin <= address < end, and end is set last and cleared first, so a slot being filled
// or emptied never matches a stray address.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<std::uint64_t> cutAt{NOT_CUT};
};

Slot slots[MappingWatch::MAX_WATCHED];
struct sigaction previous {};
std::uintptr_t pageSize = 4096;
bool installed = false;

// Hands a fault that is not ours to whoever had SIGBUS before.
void PassOn(int signal, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
    // The faulting read runs again on return and now meets the default action, which ends
    // the process as if no handler had been installed.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    return;
  }
  previous.sa_handler(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (end == 0 || address < begin || address >= end) {
      continue;
    }
    const std::uintptr_t page = address & ~(pageSize - 1);
    // Zeros in place of the page past the file's end; the mapping stays whole, so the rest of
    // it, and its removal later, work as before.
    void* zeros = mmap(reinterpret_cast<void*>(page), pageSize, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) {
      break;
    }
    std::uint64_t offset = page > begin ? page - begin : 0;
    std::uint64_t seen = slot.cutAt.load(std::memory_order_relaxed);
    while (offset < seen &&
           !slot.cutAt.compare_exchange_weak(seen, offset, std::memory_order_release)) {
    }
    errno = savedErrno;
    return;
  }
  errno = savedErrno;
  PassOn(signal, info, context);
}

bool Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, &previous) == 0;
  });
  return installed;
}

}  // namespace

std::unique_ptr<MappingWatch> MappingWatch::Watch(const void* begin, std::size_t size) {
  if (size == 0 || !Install()) {
    return nullptr;
  }
  for (std::size_t k = 0; k < MAX_WATCHED; ++k) {
    bool expected = false;
    if (!slots[k].taken.compare_exchange_strong(expected, true)) {
      continue;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    slots[k].cutAt.store(NOT_CUT, std::memory_order_relaxed);
    slots[k].begin.store(start, std::memory_order_release);
    slots[k].end.store(start + size, std::memory_order_release);
    return std::unique_ptr<MappingWatch>(new MappingWatch(k));
  }
  return nullptr;
}

MappingWatch::~MappingWatch() {
  slots[slot].end.store(0, std::memory_order_release);
  slots[slot].begin.store(0, std::memory_order_release);
  slots[slot].taken.store(false, std::memory_order_release);
}

bool MappingWatch::Cut() const {
  return slots[slot].cutAt.load(std::memory_order_acquire) != NOT_CUT;
}

std::uint64_t MappingWatch::CutAt() const {
  const std::uint64_t at = slots[slot].cutAt.load(std::memory_order_acquire);
  return at == NOT_CUT ? 0 : at;
}

}  // namespace quillory::reader
