#include "server/Pool.h"

#include "server/Loops.h"

namespace quillory::server {

Pool::Pool(unsigned count, const Loops& loops) {
  for (unsigned i = 0; i < std::max(count, 1u); ++i) {
    lanes.push_back(std::make_unique<Lane>());
    lanes.back()->home = i % loops.Count();
  }
  for (auto& lane : lanes)
    lane->thread = std::thread([lane = lane.get()] { lane->context.run(); });
}

Pool::~Pool() {
  Join();
}

std::optional<std::size_t> Pool::Claim() {
  const std::optional<std::size_t> caller = Loops::Current();
  std::optional<std::size_t> other;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i]->idle)
      continue;
    if (!caller || lanes[i]->home == *caller) {
      lanes[i]->idle = false;
      return i;
    }
    if (!other)
      other = i;
  }
  if (other)
    lanes[*other]->idle = false;
  return other;
}

void Pool::Ended(std::size_t lane) {
  std::unique_lock lock(mutex);
  while (!queued.empty()) {
    std::function<void()> task = std::move(queued.front());
    queued.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what it held freed before the lock is taken again
    lock.lock();
  }
  lanes[lane]->idle = true;
  quiet.notify_all();
}

void Pool::Join() {
  // A lane's work ends once its task and what queued behind it have run; a task posts to its
  // own or another lane before it ends, so the lanes are released only once all are idle.
  {
    std::unique_lock lock(mutex);
    if (joined)
      return;
    joined = true;
    quiet.wait(lock, [this] {
      for (const auto& lane : lanes)
        if (!lane->idle)
          return false;
      return queued.empty();
    });
  }
  for (auto& lane : lanes)
    boost::asio::post(lane->context, [lane = lane.get()] { lane->held.reset(); });
  for (auto& lane : lanes)
    if (lane->thread.joinable())
      lane->thread.join();
}

}  // namespace quillory::server
