// The pool's threads and the loops they are at home on: a task waits only while every thread
// is busy, none is lost or run twice however the posts and the ends cross, Join waits for what
// tasks post; and a loop's task goes to a thread of that loop while one is idle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "server/Loops.h"
#include "server/Pool.h"

namespace quillory::server::testing {
namespace {

using namespace std::chrono_literals;

TEST(PoolTest, ASlowTaskHoldsUpNoOtherWhileAThreadIsFree) {
  Loops loops(1);
  Pool pool(2, loops);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  pool.Post([released] { released.wait(); });
  std::promise<void> ran;
  pool.Post([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  release.set_value();
  pool.Join();
}

TEST(PoolTest, WhatQueuedWhileEveryThreadWasBusyRunsInTurnOnceOneEnds) {
  Loops loops(1);
  Pool pool(1, loops);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  pool.Post([released] { released.wait(); });
  std::vector<int> order;  // on the pool's one thread
  for (int i = 0; i < 3; ++i)
    pool.Post([&order, i] { order.push_back(i); });
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(order.empty()) << "a task ran beside the busy thread";
  release.set_value();
  pool.Join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(PoolTest, NoTaskIsLostOrRunTwiceWhenPostsAndEndsCross) {
  Loops loops(2);
  Pool pool(3, loops);
  constexpr int POSTERS = 4;
  constexpr int EACH = 20000;
  std::vector<std::atomic<int>> runs(POSTERS * EACH);
  std::vector<std::thread> posters;
  for (int p = 0; p < POSTERS; ++p)
    posters.emplace_back([&, p] {
      for (int i = 0; i < EACH; ++i)
        pool.Post([&runs, n = p * EACH + i] { ++runs[n]; });
    });
  for (auto& poster : posters)
    poster.join();
  pool.Join();  // hangs where a task was stranded
  int wrong = 0;
  for (const auto& count : runs)
    wrong += count.load() != 1;
  EXPECT_EQ(wrong, 0);
}

TEST(PoolTest, JoinWaitsForTheTasksThatTasksPost) {
  Loops loops(1);
  Pool pool(2, loops);
  std::atomic<int> done = 0;
  for (int i = 0; i < 50; ++i)
    pool.Post([&] {
      std::this_thread::sleep_for(1ms);
      pool.Post([&] { pool.Post([&] { ++done; }); });
    });
  pool.Join();
  EXPECT_EQ(done.load(), 50);
}

TEST(PoolTest, ALoopsTaskGoesToAThreadOfThatLoopWhileOneIsIdle) {
  Loops loops(2);
  Pool pool(2, loops);
  auto first = loops.Next();
  auto second = loops.Next();
  std::thread running([&] { loops.Run(); });
  // From each loop in turn, each task ended before the next is posted: a pool taking the first
  // idle thread would give every one the same.
  const auto ranOn = [&pool](boost::asio::any_io_executor loop) {
    std::promise<std::thread::id> on;
    boost::asio::post(loop, [&] { pool.Post([&] { on.set_value(std::this_thread::get_id()); }); });
    return on.get_future().get();
  };
  const std::thread::id fromSecond = ranOn(second);
  const std::thread::id fromFirst = ranOn(first);
  EXPECT_NE(fromSecond, fromFirst);
  EXPECT_EQ(ranOn(second), fromSecond);
  EXPECT_EQ(ranOn(first), fromFirst);
  loops.Release();
  running.join();
  pool.Join();
}

}  // namespace
}  // namespace quillory::server::testing
