// The open connections of one side (DICT or HTTP), which live on every loop: the list under a
// lock, an act run on each on its own loop, and the stop told once the last one has closed.
//
// Threads: any. Only the main loop adds, so a count read there before adding stays true.
#pragma once

// clang-format off: before Asio, whose awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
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
  // The open session whose key(session) (a std::optional) is least of those that give one, or
  // none. key runs under the list's lock, on this thread: it reads what the session publishes
  // for other threads (atomics). Cost: linear in the sessions.
  template <typename Key>
  std::shared_ptr<Session> Least(Key key) const {
    std::lock_guard lock(mutex);
    std::shared_ptr<Session> least;
    decltype(key(std::declval<const Session&>())) leastKey;
    for (const auto& session : open) {
      auto its = key(*session);
      if (its && (!leastKey || *its < *leastKey)) {
        leastKey = its;
        least = session;
      }
    }
    return least;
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
