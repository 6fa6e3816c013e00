/*
 * Brings up the services that need no window, in a fixed order: runtime, log file, executor,
 * database. Only the database is essential; a logger failure is printed and start-up continues.
 * The Result-returning form leaves the decision to its caller, while the _or_exit forms end the
 * process.
 */
#include "app/startup_core.h"

#include <cstdio>
#include <cstdlib>

#include "db/setup.h"
#include "logging/logger.h"

namespace gleanary::app {

Result<std::shared_ptr<db::DbPool>> run_startup_core(const StartupOptions& options) {
  // The path is dropped on purpose: the first log call opens the file again and keeps it.
  if (auto logger = logging::init_logger()) {
    *options.out << "Logger initialized successfully" << std::endl;
  } else {
    *options.err << "Failed to initialize logger: " << logger.error() << std::endl;
  }

  // An empty std::function would throw when called, hence the test.
  if (options.build_executor) options.build_executor();

  db::DatabaseSetupOptions setup;
  setup.out = options.out;
  setup.err = options.err;
  setup.executable_path = options.executable_path;
  auto pool = db::init_database(setup);
  if (!pool) return make_error("Failed to initialize database: " + pool.error());
  return pool;
}

std::shared_ptr<db::DbPool> run_startup_core_or_exit(const StartupOptions& options) {
  auto pool = run_startup_core(options);
  if (!pool) exit_fatal(*options.err, pool.error());
  return *pool;
}

CoreServices start_core_or_exit() {
  CoreServices core;
  core.runtime = std::make_shared<TaskRuntime>();
  StartupOptions options;
  // Capturing the local by reference holds because the callback runs inside the next call, before
  // `core` is returned.
  options.build_executor = [&core] { core.executor = scrapper::ScrapperExecutor::create(); };
  core.db = run_startup_core_or_exit(options);
  return core;
}

void exit_fatal(std::ostream& err, const std::string& text) {
  err << text << std::endl;
  std::cout.flush();
  std::cerr.flush();
  // _Exit need not flush C streams, so all open output streams are flushed by hand first.
  std::fflush(nullptr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace gleanary::app
