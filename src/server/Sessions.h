// The open connections of one side (DICT or HTTP), which live on every loop: the list under a
// lock, an act run on each on its own loop, and the stop told once the last one has closed.
//
// Threads: any. Only the main loop adds, so a count read there before adding stays true.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace quillory::server {

// Session has Executor(), the executor of the loop it lives on.
template <typename Session>
class Sessions {
 public:
  std::size_t Size() const {
    std::lock_guard lock(mutex);
    return open.size();
  }
  void Add(std::shared_ptr<Session> session) {
    std::lock_guard lock(mutex);
    open.insert(std::move(session));
  }
  // session has closed; the last one to close after WhenEmpty calls its call.
  void Remove(const std::shared_ptr<Session>& session) {
    std::function<void()> empty;
    {
      std::lock_guard lock(mutex);
      open.erase(session);
      if (open.empty())
        empty = std::exchange(whenEmpty, nullptr);
    }
    if (empty)
      empty();
  }
  // call is called once no session is open: at once when none is, or on the thread where the
  // last one closes.
  void WhenEmpty(std::function<void()> call) {
    {
      std::lock_guard lock(mutex);
      if (!open.empty()) {
        whenEmpty = std::move(call);
        return;
      }
    }
    call();
  }
  // The open session idle longest, if it has been idle for `waited` at least, claimed so that
  // no other call takes it too; else none. Session has IdleSince() (steady clock ticks since it
  // has been idle, 0 while busy, readable from any thread) and ClaimIdle() (false when it is
  // busy or claimed already). Cost: linear in the sessions, under the list's lock.
  std::shared_ptr<Session> ClaimIdlest(std::chrono::steady_clock::duration waited) {
    const auto latest = (std::chrono::steady_clock::now() - waited).time_since_epoch().count();
    std::lock_guard lock(mutex);
    std::shared_ptr<Session> idlest;
    for (const auto& session : open) {
      const auto since = session->IdleSince();
      if (since != 0 && since <= latest && (!idlest || since < idlest->IdleSince()))
        idlest = session;
    }
    return idlest && idlest->ClaimIdle() ? idlest : nullptr;
  }
  // Runs act(session) for each open session, on its own loop.
  template <typename Act>
  void Each(Act act) const {
    std::vector<std::shared_ptr<Session>> each;
    {
      std::lock_guard lock(mutex);
      each.assign(open.begin(), open.end());
    }
    for (auto& session : each)
      boost::asio::post(session->Executor(), [session, act] { act(*session); });
  }

 private:
  mutable std::mutex mutex;
  std::set<std::shared_ptr<Session>> open;
  std::function<void()> whenEmpty;
};

}  // namespace quillory::server
