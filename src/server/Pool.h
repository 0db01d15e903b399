// The threads that answer lookups and run scans off the event loops, a fixed number of them, each
// at home on one loop (thread i on loop i modulo the loops). A task posted from a loop goes to an
// idle thread of that loop first, then to any idle thread, and waits in one queue only while
// every thread is busy: so a slow task holds up no other while a thread is free, as with any
// pool, and each loop's lookups go to a thread of their own, woken alone, instead of to one
// shared queue's threads (what that cost on four cores: bench/RESULTS.md, Cores).
//
// Threads: Post from any thread, a task of the pool's included; Join from one that is not the
// pool's. A task must not throw.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillory::server {

class Loops;

class Pool {
 public:
  // count threads (at least 1), at home on loops' loops in turn. loops must outlive the
  // constructor only.
  Pool(unsigned count, const Loops& loops);
  // Join.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Runs task on a thread of the pool: one of the calling loop's if one is idle, else any idle
  // one, else the first to end its task. Cost: a lock and, where a thread is idle, its wake-up.
  template <class Task>
  void Post(Task task) {
    std::unique_lock lock(mutex);
    const std::optional<std::size_t> lane = Claim();
    if (!lane) {
      queued.emplace_back([held = std::make_shared<Task>(std::move(task))] { (*held)(); });
      return;
    }
    lock.unlock();
    boost::asio::post(lanes[*lane]->context, [this, at = *lane, task = std::move(task)]() mutable {
      task();
      Ended(at);
    });
  }
  std::size_t Count() const { return lanes.size(); }
  // Waits for every task posted, those they post included, then for the threads; a task
  // posted after is not run.
  void Join();

 private:
  using Work = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  struct Lane {
    boost::asio::io_context context{1};
    std::optional<Work> held{context.get_executor()};
    std::size_t home;  // its loop
    bool idle = true;  // under the mutex
    std::thread thread;
  };
  // An idle thread, of the calling loop's first, marked busy; under the mutex.
  std::optional<std::size_t> Claim();
  // Runs what queued while every thread was busy, then marks the lane idle.
  void Ended(std::size_t lane);

  std::vector<std::unique_ptr<Lane>> lanes;
  std::mutex mutex;
  std::condition_variable quiet;             // a lane became idle
  std::deque<std::function<void()>> queued;  // under the mutex
  bool joined = false;                       // under the mutex
};

}  // namespace quillory::server
