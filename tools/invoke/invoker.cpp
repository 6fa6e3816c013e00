/*
 * Passes script lines to the command dispatch and counts each as outstanding until its reply
 * callback has printed the answer, which is what wait_for_all waits on.
 */
#include "invoke/invoker.h"

#include <future>
#include <memory>

namespace gleanary::invoke {

void Invoker::run(const DispatchLine& line) {
  {
    std::lock_guard lock(mutex_);
    ++outstanding_;
  }
  // Shared with the callback, because for a line that does not wait, run can return before the
  // answer arrives.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> answered = done->get_future();
  app::Reply reply = [this, done, shown = line.shown_name](Result<std::string> answer) {
    output_.reply(shown, answer);
    done->set_value();
    finished();
  };
  if (!app::dispatch_command(state_, line.name, line.args, reply)) {
    // The window answers an unknown name itself; so does the harness.
    reply(make_error(app::not_found_text(line.name)));
  }
  if (line.wait_for_reply) answered.wait();
}

void Invoker::wait_for_all() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return outstanding_ == 0; });
}

void Invoker::finished() {
  std::lock_guard lock(mutex_);
  --outstanding_;
  answered_.notify_all();
}

}  // namespace gleanary::invoke
