#include "app/runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace gleanary::app {

WorkerPool::WorkerPool(std::size_t workers) : max_workers_(std::max<std::size_t>(workers, 1)) {}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  if (queue_.size() <= idle_) {
    wake_.notify_one();
  } else if (workers_.size() < max_workers_) {
    workers_.emplace_back([this] { worker_loop(); });
  }
  // Otherwise every worker is busy: the task waits for the first one to finish.
  return true;
}

void WorkerPool::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
}

void WorkerPool::join() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& thread : workers) thread.join();
}

std::size_t WorkerPool::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

void WorkerPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (const std::exception& e) {
        // A task must not take its worker down with it.
        std::fprintf(stderr, "Task failed: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "Task failed\n");
      }
      task = nullptr;  // release what the task captured before going idle
      lock.lock();
      continue;
    }
    if (stopping_) return;
    ++idle_;
    wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    --idle_;
  }
}

std::size_t TaskRuntime::default_workers() {
  return std::max<std::size_t>(std::thread::hardware_concurrency(), kMinWorkers);
}

TaskRuntime::TaskRuntime(std::size_t command_workers, std::size_t run_workers)
    : commands_(command_workers), runs_(run_workers) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

bool TaskRuntime::spawn(std::function<void()> task) { return commands_.spawn(std::move(task)); }

bool TaskRuntime::spawn_run(std::function<void()> task) { return runs_.spawn(std::move(task)); }

void TaskRuntime::shutdown() {
  // Both refuse first, so a running task cannot slip a new one into a pool already joined.
  commands_.stop();
  runs_.stop();
  commands_.join();
  runs_.join();
}

std::size_t TaskRuntime::worker_count() const {
  return commands_.worker_count() + runs_.worker_count();
}

}  // namespace gleanary::app
