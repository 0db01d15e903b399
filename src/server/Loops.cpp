#include "server/Loops.h"

#include <sched.h>

#include <optional>
#include <thread>

namespace quillory::server {

namespace asio = boost::asio;

namespace {
thread_local std::optional<std::size_t> current;  // the loop of this thread
}  // namespace

unsigned CoresAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0)
    return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

Loops::Loops(unsigned count) {
  for (unsigned i = 0; i < std::max(count, 1u); ++i) {
    loops.push_back(std::make_unique<asio::io_context>(1));
    held.emplace_back(asio::make_work_guard(*loops.back()));
  }
  // The other loops' threads start now, before anything listens: what the process holds once
  // it listens is what it serves with.
  for (std::size_t i = 1; i < loops.size(); ++i)
    threads.emplace_back([loop = loops[i].get(), i] {
      current = i;
      loop->run();
    });
}

std::optional<std::size_t> Loops::Current() {
  return current;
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
  current = 0;
  loops.front()->run();
  current.reset();
  for (auto& thread : threads)
    thread.join();
}

void Loops::Release() {
  for (std::size_t i = 0; i < loops.size(); ++i)
    asio::post(*loops[i], [this, i] { held[i].reset(); });
}

}  // namespace quillory::server
