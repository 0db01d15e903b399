#include "server/Loops.h"

#include <sched.h>

#include <optional>
#include <thread>
#include <vector>

namespace quillory::server {

namespace asio = boost::asio;

namespace {

thread_local std::optional<std::size_t> current;  // the loop of this thread

// The processors of the process's affinity, none where it is not known.
std::vector<int> ProcessorsAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (::sched_getaffinity(0, sizeof set, &set) != 0)
    return processors;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set))
      processors.push_back(i);
  return processors;
}

void PinTo(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  ::sched_setaffinity(0, sizeof set, &set);  // unpinned if refused: slower, not wrong
}

}  // namespace

unsigned CoresAllowed() {
  const std::size_t count = ProcessorsAllowed().size();
  return count ? static_cast<unsigned>(count) : std::max(1u, std::thread::hardware_concurrency());
}

Loops::Loops(unsigned count) {
  for (unsigned i = 0; i < std::max(count, 1u); ++i) {
    loops.push_back(std::make_unique<asio::io_context>(1));
    held.emplace_back(asio::make_work_guard(*loops.back()));
  }
  if (const std::vector<int> allowed = ProcessorsAllowed();
      loops.size() > 1 && allowed.size() >= loops.size())
    processors.assign(allowed.begin(), allowed.begin() + static_cast<long>(loops.size()));
  // The other loops' threads start now, before anything listens: what the process holds once
  // it listens is what it serves with.
  for (std::size_t i = 1; i < loops.size(); ++i)
    threads.emplace_back([this, i] {
      current = i;
      PinToLoop(i);
      loops[i]->run();
    });
}

std::optional<std::size_t> Loops::Current() {
  return current;
}

void Loops::PinToLoop(std::size_t loop) const {
  if (loop < processors.size())
    PinTo(processors[loop]);
}

Loops::~Loops() {
  Release();
  for (auto& thread : threads)
    if (thread.joinable())
      thread.join();
}

asio::any_io_executor Loops::Next() {
  asio::io_context& loop = *loops[next];
  next = (next + 1) % loops.size();
  return loop.get_executor();
}

void Loops::Run() {
  cpu_set_t before;  // the caller's thread goes on as it was
  CPU_ZERO(&before);
  const bool known = ::sched_getaffinity(0, sizeof before, &before) == 0;
  current = 0;
  PinToLoop(0);
  loops.front()->run();
  current.reset();
  if (known)
    ::sched_setaffinity(0, sizeof before, &before);
  for (auto& thread : threads)
    thread.join();
}

void Loops::Release() {
  for (std::size_t i = 0; i < loops.size(); ++i)
    asio::post(*loops[i], [this, i] { held[i].reset(); });
}

}  // namespace quillory::server
