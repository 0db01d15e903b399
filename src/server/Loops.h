// The event loops both sides' connections are spread over, one per thread: each connection
// lives on the loop it was given, so its handlers never run at once and need no lock, and the
// loops share nothing but what the server keeps under its locks (the connection lists, the
// metrics, the log). A loop run by several threads with a strand per connection was measured
// beside this and kept out (bench/RESULTS.md).
//
// Threads: Next and Main from the main loop's thread; Run from the thread that owns the Loops;
// Current from any.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillory::server {

// The processors this process may run on (its affinity: taskset, cgroups, systemd's
// CPUAffinity), at least 1.
unsigned CoresAllowed();

class Loops {
 public:
  // count loops (at least 1), each kept running, connections or not, until Release; all but
  // the main one run on threads of their own from here on.
  explicit Loops(unsigned count);
  // The loop whose thread calls, if it is a loop's.
  static std::optional<std::size_t> Current();
  // Releases the loops and waits for their threads.
  ~Loops();
  Loops(const Loops&) = delete;
  Loops& operator=(const Loops&) = delete;

  // The loop of the listeners, the signals and the stop.
  boost::asio::io_context& Main() { return *loops.front(); }
  // The executor a new connection gets: the loops in turn.
  boost::asio::any_io_executor Next();
  std::size_t Count() const { return loops.size(); }
  // Runs the main loop on the caller's thread until every loop has run out of work.
  void Run();
  // From now on a loop with nothing left to do ends. Any thread.
  void Release();

 private:
  using Work = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  std::vector<std::optional<Work>> held;
  std::vector<std::thread> threads;
  std::size_t next = 0;
};

}  // namespace quillory::server
