#pragma once
// The pools that run the asynchronous commands. A run holds its worker for its whole walk, so
// runs get a bounded set of workers of their own and database and set-up commands never wait
// behind them. Each pool has a fixed number of workers: a task that finds none free waits in
// its pool's queue, and no thread is ever started for it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gleanary::app {

// Up to `workers` threads, started as tasks first need them and kept until shutdown.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t workers);
  ~WorkerPool();  // shutdown()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`. Returns false (and drops the task) once shutdown has begun.
  bool spawn(std::function<void()> task);

  // Refuses new tasks. Returns at once; join() waits.
  void stop();
  // Lets every task already spawned run to its end and joins the workers. Must not be called
  // from a worker.
  void join();
  void shutdown() {
    stop();
    join();
  }

  std::size_t worker_count() const;  // threads started so far

 private:
  void worker_loop();

  const std::size_t max_workers_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class TaskRuntime {
 public:
  static constexpr std::size_t kMinWorkers = 8;
  // One per logical processor, at least kMinWorkers (Chrome and WebDriver calls block).
  static std::size_t default_workers();

  explicit TaskRuntime(std::size_t command_workers = default_workers(),
                       std::size_t run_workers = default_workers());
  ~TaskRuntime();  // shutdown()
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // A command's task. False once shutdown has begun.
  bool spawn(std::function<void()> task);
  // A run's task, on the run workers. False once shutdown has begun.
  bool spawn_run(std::function<void()> task);

  // Refuses new tasks, lets every task already spawned run to its end, and joins all
  // workers. Safe to call more than once; must not be called from a worker.
  void shutdown();

  // Threads of both pools.
  std::size_t worker_count() const;

 private:
  WorkerPool commands_;
  WorkerPool runs_;
};

}  // namespace gleanary::app
