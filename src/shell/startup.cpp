#include "shell/startup.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/dispatch.h"
#include "app/runtime.h"
#include "app/startup_core.h"
#include "app/window_event.h"
#include "db/pool.h"
#include "scrapper/executor.h"
#include "shell/base/app_context.h"
#include "shell/window/automation.h"
#include "shell/shell.h"

namespace gleanary::shell {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "gen-app-context";

struct ContextJob {
  std::optional<AppContext> context;
  std::string failure;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = generate_app_context();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
AppContext generate_context_on_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  ContextJob job;
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    app::exit_fatal(std::cerr, fmt::format("unable to create thread with 8MiB stack: {} (os error {})",
                                           std::strerror(rc), rc));
  }
  pthread_setname_np(thread, kContextThreadName);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << fmt::format("thread '{}' failed: {}", kContextThreadName, job.failure) << "\n";
    app::exit_fatal(std::cerr, "the generated application context failed during its creation");
  }
  return std::move(*job.context);
}

bool has_flag(std::span<char*> args, std::string_view flag) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != nullptr && flag == args[i]) return true;
  }
  return false;
}

}  // namespace

int run(std::span<char*> args) {
  // 1.-4. The one runtime of the process, then log file, executor and database (a database
  // failure ends the process with 101).
  app::CoreServices core = app::start_core_or_exit();

  // 5.-6. The shell and its plugins, in this order.
  Shell shell(ShellOptions{has_flag(args, kAutomationFlag)});
  shell.add_plugin(Plugin::kOpener);
  shell.add_plugin(Plugin::kDialog);
  shell.add_plugin(Plugin::kFs);

  // 7. Shared state: the executor, then the database pool.
  for (Status managed : {shell.manage(core.executor), shell.manage(core.db)}) {
    if (!managed) app::exit_fatal(std::cerr, managed.error());
  }

  // 8. The one command handler.
  app::AppState state{shell.state<scrapper::ScrapperExecutor>(), shell.state<db::DbPool>(),
                      shell.app_handle(), core.runtime};
  shell.set_command_handler(
      [state](std::string name, std::optional<json::Value> command_args, app::Reply reply) {
        return app::dispatch_command(state, std::move(name), std::move(command_args),
                                     std::move(reply));
      });

  // 9. The one window-event hook.
  shell.add_window_event_hook(app::handle_window_event);

  // 10. The application context, on its own thread.
  AppContext context = generate_context_on_thread();

  // 11. The window and the event loop.
  Status ran = shell.run(std::move(context));
  if (!ran) app::exit_fatal(std::cerr, "error while running the application: " + ran.error());
  return 0;
}

}  // namespace gleanary::shell
