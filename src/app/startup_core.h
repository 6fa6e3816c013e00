#pragma once
// The start-up steps that need no window: open the log file, build the executor, make the
// database usable. The application and the headless harness both run them.
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/runtime.h"
#include "common/result.h"
#include "db/pool.h"
#include "scrapper/executor.h"

namespace gleanary::app {

inline constexpr int kFatalExitStatus = 101;

struct StartupOptions {
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
  // Builds the executor between the log file and the database; the caller keeps what it
  // builds. Empty: no executor (tests of the database path).
  std::function<void()> build_executor;
  // Stands for the executable's path when looking for the sample database.
  std::optional<std::filesystem::path> executable_path;
};

// Logger (a failure is printed to `err` and start-up goes on), executor, database.
// Returns the pool, or the fatal text "Failed to initialize database: <diagnostic>".
Result<std::shared_ptr<db::DbPool>> run_startup_core(const StartupOptions& options = {});

// As run_startup_core; on failure writes the fatal text to `err` and ends the process with
// status 101.
std::shared_ptr<db::DbPool> run_startup_core_or_exit(const StartupOptions& options = {});

// What the application and the headless harness hold once started.
struct CoreServices {
  std::shared_ptr<TaskRuntime> runtime;
  std::shared_ptr<scrapper::ScrapperExecutor> executor;
  std::shared_ptr<db::DbPool> db;
};

// The task runtime first, then logger, executor and database, on the console streams; a
// database failure ends the process with status 101.
CoreServices start_core_or_exit();

// Writes `text` and a line end to `err`, flushes the console and ends the process at once
// with status 101 (no static destructors run while other threads may still work).
[[noreturn]] void exit_fatal(std::ostream& err, const std::string& text);

}  // namespace gleanary::app
