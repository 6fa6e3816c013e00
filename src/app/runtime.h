#pragma once
// The pool that runs the asynchronous commands. A run holds its worker for its whole walk and
// Chrome and WebDriver calls block, so the pool never makes a task queue behind busy workers:
// when no worker is idle it starts another one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gleanary::app {

class TaskRuntime {
 public:
  static constexpr std::size_t kMinWorkers = 8;

  // Workers beyond `min_workers` end after `idle_linger` without work.
  explicit TaskRuntime(std::size_t min_workers = kMinWorkers,
                       std::chrono::milliseconds idle_linger = std::chrono::seconds(60));
  ~TaskRuntime();  // shutdown()
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs `task` on a worker thread, starting a new worker when none is idle. Returns false
  // (and drops the task) once shutdown has begun.
  bool spawn(std::function<void()> task);

  // Refuses new tasks, lets every task already spawned run to its end, and joins all
  // workers. Safe to call more than once; must not be called from a worker.
  void shutdown();

  // Workers alive now (busy or idle).
  std::size_t worker_count() const;

 private:
  void start_worker_locked();
  void worker_loop(std::size_t id);
  std::vector<std::thread> take_retired_locked();

  const std::size_t min_workers_;
  const std::chrono::milliseconds idle_linger_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::unordered_map<std::size_t, std::thread> workers_;
  std::vector<std::size_t> retired_;  // ended workers still to be joined
  std::size_t next_id_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace gleanary::app
