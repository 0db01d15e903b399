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
  const auto take = [this](std::size_t i) {
    bool idle = true;
    return lanes[i]->idle.load(std::memory_order_relaxed) &&
           lanes[i]->idle.compare_exchange_strong(idle, false);
  };
  if (caller)
    for (std::size_t i = 0; i < lanes.size(); ++i)
      if (lanes[i]->home == *caller && take(i))
        return i;
  for (std::size_t i = 0; i < lanes.size(); ++i)
    if ((!caller || lanes[i]->home != *caller) && take(i))
      return i;
  return std::nullopt;
}

void Pool::Queue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex);
    queued.push_back(std::move(task));
    ++waiting;
  }
  // A lane that went idle meanwhile, having seen nothing queued, takes it.
  if (const std::optional<std::size_t> lane = Claim())
    Give(*lane, [] {});
}

void Pool::Ended(std::size_t lane) {
  for (;;) {
    while (waiting.load() > 0) {
      std::unique_lock lock(mutex);
      if (queued.empty())
        break;
      std::function<void()> task = std::move(queued.front());
      queued.pop_front();
      --waiting;
      lock.unlock();
      task();
    }
    lanes[lane]->idle.store(true);
    if (waiting.load() == 0)
      return;
    bool idle = true;  // queued meanwhile: taken here unless a poster took this lane for it
    if (!lanes[lane]->idle.compare_exchange_strong(idle, false))
      return;
  }
}

void Pool::Join() {
  if (joined.exchange(true))
    return;
  // A lane's work ends once its task and what queued behind it have run; a task posts to its
  // own or another lane before it ends, so the lanes are released only once all are idle.
  const auto busy = [this] {
    for (const auto& lane : lanes)
      if (!lane->idle.load())
        return true;
    return waiting.load() > 0;
  };
  while (busy())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (auto& lane : lanes)
    boost::asio::post(lane->context, [lane = lane.get()] { lane->held.reset(); });
  for (auto& lane : lanes)
    if (lane->thread.joinable())
      lane->thread.join();
}

}  // namespace quillory::server
