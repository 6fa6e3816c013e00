#include "app/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace gleanary::app {
namespace {

using namespace std::chrono_literals;

// Generous bound so a broken pool fails the test instead of hanging it.
constexpr auto kPatience = 30s;

TEST(TaskRuntime, ShortTaskRunsWhileEveryStartedWorkerIsHeldByALongOne) {
  TaskRuntime runtime;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> long_started{0};
  constexpr int kLongTasks = TaskRuntime::kMinWorkers + 4;
  for (int i = 0; i < kLongTasks; ++i) {
    ASSERT_TRUE(runtime.spawn([&long_started, released] {
      ++long_started;
      released.wait();
    }));
  }

  std::promise<void> short_done;
  ASSERT_TRUE(runtime.spawn([&short_done] { short_done.set_value(); }));
  EXPECT_EQ(short_done.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_GE(runtime.worker_count(), static_cast<std::size_t>(kLongTasks + 1));

  release.set_value();
  runtime.shutdown();
  EXPECT_EQ(long_started.load(), kLongTasks);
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
  TaskRuntime runtime(1);
  ASSERT_TRUE(runtime.spawn([] { throw std::runtime_error("boom"); }));
  std::promise<void> next_done;
  ASSERT_TRUE(runtime.spawn([&next_done] { next_done.set_value(); }));
  EXPECT_EQ(next_done.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(TaskRuntime, SurplusWorkersEndWhenIdleButTheMinimumStays) {
  TaskRuntime runtime(2, 10ms);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(runtime.spawn([released] { released.wait(); }));
  }
  EXPECT_EQ(runtime.worker_count(), 6u);
  release.set_value();

  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (runtime.worker_count() > 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(runtime.worker_count(), 2u);

  // The pool still grows again on demand after shrinking.
  std::promise<void> done;
  ASSERT_TRUE(runtime.spawn([&done] { done.set_value(); }));
  EXPECT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace gleanary::app
