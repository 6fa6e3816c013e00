#pragma once
// The one handler for every command the page sends: the table of command names, how each
// request is answered (inside the call or by a task on the runtime) and how its arguments
// are taken from the page's argument object.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::scrapper {
struct ScrapperExecutor;
}
namespace gleanary::db {
class DbPool;
}

namespace gleanary::app {

class AppHandle;
class TaskRuntime;

// What the shell supplies to commands; every member is set before the first request.
struct AppState {
  std::shared_ptr<scrapper::ScrapperExecutor> executor;  // argument key `state`
  std::shared_ptr<db::DbPool> db;                        // argument key `db`
  std::shared_ptr<AppHandle> app_handle;                 // argument key `appHandle`
  std::shared_ptr<TaskRuntime> runtime;                  // runs the asynchronous commands
};

// The reply channel of one request: called exactly once, with the result as compact JSON
// text or with the error text the page sees. May be called from a runtime worker.
using Reply = std::function<void(Result<std::string>)>;

// Routes one request. `args` is the page's argument object, or nullopt when the caller sent a
// raw byte body. Returns false, without calling `reply`, for a name outside the table; the
// caller then answers not_found_text(name). Synchronous commands, and runs whose arguments
// do not decode, are answered before it returns; the others by their task on `state.runtime`.
bool dispatch_command(const AppState& state, std::string name, std::optional<json::Value> args,
                      Reply reply);

// "Command {} not found" with the name as sent.
std::string not_found_text(const std::string& name);

}  // namespace gleanary::app
