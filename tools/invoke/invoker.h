#pragma once
// Hands script lines to the dispatch as the window would and prints every answer.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "app/dispatch.h"
#include "invoke/output.h"
#include "invoke/script.h"

namespace gleanary::invoke {

class Invoker {
 public:
  Invoker(app::AppState state, Output& output) : state_(std::move(state)), output_(output) {}

  // Dispatches one request; waits for its answer when the line asks to.
  void run(const DispatchLine& line);
  // Returns once every request dispatched so far has been answered.
  void wait_for_all();

 private:
  void finished();

  app::AppState state_;
  Output& output_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::size_t outstanding_ = 0;
};

}  // namespace gleanary::invoke
