// The connection threads kept for the next connection: a task finds the thread an ended one left
// waiting, a waiting thread ends after its idle time, and the stop ends the waiting threads at once and
// joins a busy one once its task returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "service/program/ConnectionThreadPool.h"

namespace {

using namespace std::chrono_literals;

// Waits (up to ten seconds) until the condition holds.
template <typename Condition>
bool Eventually(Condition condition) {
  auto end = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Runs one task and waits for its end; the id of the thread that ran it.
std::thread::id RunOne(CConnectionThreadPool& pool) {
  std::promise<std::thread::id> ran;
  std::future<std::thread::id> id = ran.get_future();
  pool.Run([&ran] { ran.set_value(std::this_thread::get_id()); });
  std::thread::id result = id.get();
  EXPECT_TRUE(Eventually([&] { return pool.GetWaitingCount() == 1; }));
  return result;
}

TEST(ConnectionThreadPool, AnEndedTaskLeavesItsThreadToTheNext) {
  CConnectionThreadPool pool(60000);
  std::thread::id first = RunOne(pool);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(RunOne(pool), first);
  EXPECT_EQ(pool.GetThreadCount(), 1u);
  pool.Stop();
  EXPECT_EQ(pool.GetThreadCount(), 0u);
}

TEST(ConnectionThreadPool, TasksAtOnceEachGetAThreadOfTheirOwn) {
  CConnectionThreadPool pool(60000);
  // Every task waits until all of them run: one waiting for a thread another holds would never start.
  const UINT count = 16;
  std::atomic<UINT> started{0};
  std::set<std::thread::id> ids;
  std::mutex idsLock;
  for (int round = 0; round < 2; ++round) {
    started = 0;
    for (UINT i = 0; i < count; ++i) {
      pool.Run([&] {
        {
          std::lock_guard<std::mutex> lock(idsLock);
          ids.insert(std::this_thread::get_id());
        }
        ++started;
        while (started < count) std::this_thread::sleep_for(1ms);
      });
    }
    ASSERT_TRUE(Eventually([&] { return pool.GetWaitingCount() == count; }));
  }
  // The second round ran on the threads of the first.
  EXPECT_EQ(ids.size(), count);
  EXPECT_EQ(pool.GetThreadCount(), count);
  pool.Stop();
}

thread_local bool t_ranATask = false;

// Runs one task and waits for it; TRUE when its thread had run a task before.
bool RunOnUsedThread(CConnectionThreadPool& pool) {
  std::promise<bool> ran;
  std::future<bool> used = ran.get_future();
  pool.Run([&ran] {
    ran.set_value(t_ranATask);
    t_ranATask = true;
  });
  return used.get();
}

TEST(ConnectionThreadPool, AWaitingThreadEndsAfterItsIdleTime) {
  CConnectionThreadPool pool(100);
  for (int i = 0; i < 2; ++i) {
    // A task after the idle time gets a new thread.
    EXPECT_FALSE(RunOnUsedThread(pool));
    EXPECT_TRUE(Eventually([&] { return pool.GetThreadCount() == 0; }));
    EXPECT_EQ(pool.GetWaitingCount(), 0u);
  }
}

TEST(ConnectionThreadPool, StopEndsWaitingThreadsAndJoinsABusyOneOnceItsTaskReturns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  CConnectionThreadPool pool(60000);
  pool.Run([released, &finished] {
    released.wait();
    finished = true;
  });
  RunOne(pool);
  EXPECT_EQ(pool.GetThreadCount(), 2u);
  bool finishedAtStop = false;
  std::thread stopper([&] {
    pool.Stop();
    finishedAtStop = finished;
  });
  // The waiting thread goes at once; the busy one holds the stop until its task returns.
  ASSERT_TRUE(Eventually([&] { return pool.GetWaitingCount() == 0 && pool.GetThreadCount() == 0; }));
  release.set_value();
  stopper.join();
  EXPECT_TRUE(finishedAtStop);
}

}  // namespace
