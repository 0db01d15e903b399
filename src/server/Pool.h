// The threads that answer lookups and run scans off the event loops, a fixed number of them, each
// at home on one loop (thread i on loop i modulo the loops). A task posted from a loop goes to an
// idle thread of that loop first, then to any idle thread (no lock taken), and waits in one
// queue only while every thread is busy: so a slow task holds up no other while a thread is
// free, as with any pool, and each loop's lookups go to a thread of their own, woken alone,
// instead of one shared queue's threads (what that cost on four cores: bench/RESULTS.md, Cores).
//
// Threads: Post from any thread, a task of the pool's included; Join from one that is not the
// pool's. A task must not throw.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <atomic>
#include <boost/asio.hpp>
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
  // one, else the first to end its task. Cost: where a thread is idle, an exchange and its
  // wake-up; else a lock.
  template <class Task>
  void Post(Task task) {
    if (const std::optional<std::size_t> lane = Claim()) {
      Give(*lane, std::move(task));
      return;
    }
    Queue([held = std::make_shared<Task>(std::move(task))] { (*held)(); });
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
    std::atomic<bool> idle = true;
    std::thread thread;
  };
  // An idle thread, of the calling loop's first, marked busy.
  std::optional<std::size_t> Claim();
  template <class Task>
  void Give(std::size_t lane, Task task) {
    boost::asio::post(lanes[lane]->context, [this, lane, task = std::move(task)]() mutable {
      task();
      Ended(lane);
    });
  }
  // Keeps task until a thread ends its own; every thread was busy.
  void Queue(std::function<void()> task);
  // Runs what queued while every thread was busy, then marks the lane idle.
  void Ended(std::size_t lane);

  std::vector<std::unique_ptr<Lane>> lanes;
  // A lane marks itself idle, then looks for tasks queued; a task is queued, then an idle lane
  // looked for: one of the two sees the other.
  std::atomic<std::size_t> waiting = 0;  // tasks in queued
  std::mutex mutex;
  std::deque<std::function<void()>> queued;  // under the mutex
  std::atomic<bool> joined = false;
};

}  // namespace quillory::server
