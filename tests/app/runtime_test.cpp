/*
 * Exercises a task runner with two separate sets of workers: spawn feeds ordinary tasks and
 * spawn_run feeds long runs, so blocked runs cannot keep a command waiting. Workers start as
 * needed up to each limit, and surplus tasks queue. shutdown finishes what was queued, after which
 * spawn answers false. Some tests hold tasks on a future or a mutex to look at worker_count, and
 * these must let go before calling shutdown.
 */
#include "app/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace gleanary::app {
namespace {

using namespace std::chrono_literals;

// Generous bound so a broken pool fails the test instead of hanging it.
constexpr auto kPatience = 30s;

TEST(TaskRuntime, CommandsRunWhileRunsHoldEveryRunWorker) {
  TaskRuntime runtime(2, 3);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs_started{0};
  constexpr int kRuns = 5;  // two more than there are run workers: they wait in the queue
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(runtime.spawn_run([&runs_started, released] {
      ++runs_started;
      released.wait();
    }));
  }

  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Without this wait the command could finish before the runs have taken their three workers, and
  // the test would prove nothing.
  while (runs_started.load() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }

  std::promise<void> command_done;
  ASSERT_TRUE(runtime.spawn([&command_done] { command_done.set_value(); }));
  EXPECT_EQ(command_done.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(runtime.worker_count(), 4u);  // three run workers and the one command needed
  EXPECT_EQ(runs_started.load(), 3);

  // The runs must be released first: shutdown waits for the two queued ones as well.
  release.set_value();
  runtime.shutdown();
  EXPECT_EQ(runs_started.load(), kRuns);
}

TEST(TaskRuntime, AFloodOfBlockedTasksQueuesWithoutNewThreads) {
  TaskRuntime runtime(4, 2);
  std::mutex gate;
  std::unique_lock held(gate);  // every task blocks on it, as database commands on their lock
  std::atomic<int> ran{0};
  constexpr int kTasks = 2000;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(runtime.spawn([&gate, &ran] {
      std::lock_guard lock(gate);
      ++ran;
    }));
  }
  // Four is the limit for ordinary tasks; the two run workers are not started, as no run was
  // spawned.
  EXPECT_EQ(runtime.worker_count(), 4u);
  held.unlock();
  runtime.shutdown();
  EXPECT_EQ(ran.load(), kTasks);
  EXPECT_EQ(runtime.worker_count(), 0u);
}

TEST(TaskRuntime, ShutdownRunsEverySpawnedTaskThenRefusesNewOnes) {
  std::atomic<int> ran{0};
  TaskRuntime runtime;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(runtime.spawn([&ran] { ++ran; }));
  }
  runtime.shutdown();
  EXPECT_EQ(ran.load(), 200);
  EXPECT_FALSE(runtime.spawn([&ran] { ++ran; }));
  runtime.shutdown();  // a second call is harmless
  EXPECT_EQ(ran.load(), 200);
}

TEST(TaskRuntime, TasksMaySpawnFurtherTasks) {
  TaskRuntime runtime;
  std::promise<void> inner_done;
  ASSERT_TRUE(runtime.spawn([&runtime, &inner_done] {
    EXPECT_TRUE(runtime.spawn([&inner_done] { inner_done.set_value(); }));
  }));
  EXPECT_EQ(inner_done.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(TaskRuntime, AThrowingTaskLeavesThePoolWorking) {
  // With a limit of one, the second task depends on the pool getting over the first. An exception
  // leaving a std::thread function would end the whole process.
  TaskRuntime runtime(1);
  ASSERT_TRUE(runtime.spawn([] { throw std::runtime_error("boom"); }));
  std::promise<void> next_done;
  ASSERT_TRUE(runtime.spawn([&next_done] { next_done.set_value(); }));
  EXPECT_EQ(next_done.get_future().wait_for(kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace gleanary::app
