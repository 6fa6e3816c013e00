#include "app/runtime.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace gleanary::app {

TaskRuntime::TaskRuntime(std::size_t min_workers, std::chrono::milliseconds idle_linger)
    : min_workers_(min_workers), idle_linger_(idle_linger) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

bool TaskRuntime::spawn(std::function<void()> task) {
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
    // Every queued task must have an idle worker of its own; otherwise it gets a new one.
    if (queue_.size() <= idle_) {
      wake_.notify_one();
    } else {
      start_worker_locked();
    }
    retired = take_retired_locked();
  }
  for (auto& thread : retired) thread.join();
  return true;
}

void TaskRuntime::shutdown() {
  std::unordered_map<std::size_t, std::thread> workers;
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    workers.swap(workers_);
    retired = take_retired_locked();
  }
  for (auto& [id, thread] : workers) thread.join();
  for (auto& thread : retired) thread.join();
}

std::size_t TaskRuntime::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size() - retired_.size();
}

void TaskRuntime::start_worker_locked() {
  std::size_t id = next_id_++;
  workers_.emplace(id, std::thread([this, id] { worker_loop(id); }));
}

std::vector<std::thread> TaskRuntime::take_retired_locked() {
  std::vector<std::thread> threads;
  for (std::size_t id : retired_) {
    auto node = workers_.extract(id);
    if (!node.empty()) threads.push_back(std::move(node.mapped()));
  }
  retired_.clear();
  return threads;
}

void TaskRuntime::worker_loop(std::size_t id) {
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
    bool woken = wake_.wait_for(lock, idle_linger_,
                                [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woken && workers_.size() - retired_.size() > min_workers_) {
      // Surplus worker with nothing to do: leave, and let the next spawn join it.
      retired_.push_back(id);
      return;
    }
  }
}

}  // namespace gleanary::app
