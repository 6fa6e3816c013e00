#pragma once
// The desktop shell: built with its plugins, shared state, command handler and window hook,
// then run with the application context, which opens the window and runs the event loop.
#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "common/app_handle.h"
#include "app/window_event.h"
#include "shell/base/app_context.h"
#include "shell/bridge/bridge.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {

using WindowEventHook = std::function<void(const std::string& label, app::WindowEventKind)>;

struct ShellOptions {
  bool automation = false;  // only with --automation
};

class Shell {
 public:
  explicit Shell(ShellOptions options = {});
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  void add_plugin(Plugin plugin);

  // Registers shared state by its type; a second value of a type already held is refused
  // with "state for type '{}' is already being managed".
  template <typename T>
  Status manage(std::shared_ptr<T> value) {
    return manage_erased(std::type_index(typeid(T)), type_name<T>(), std::move(value));
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
  }

  void set_command_handler(CommandHandler handler);
  void add_window_event_hook(WindowEventHook hook);
  // The handle commands receive as `appHandle`.
  std::shared_ptr<app::AppHandle> app_handle() const;

  // Opens the windows the context creates at start and runs the event loop on the calling
  // thread until the last window is gone. Fails when the display cannot be opened.
  Status run(AppContext context);

 private:
  template <typename T>
  static std::string type_name() {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(T).name();
    std::free(demangled);
    return name;
  }
  Status manage_erased(std::type_index type, const std::string& name, std::shared_ptr<void> v);
  std::shared_ptr<void> state_erased(std::type_index type) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The page is dark: the native pieces drawn over it (script dialogs, a drop-down's open list,
// file choosers, message dialogs) take the theme's dark variant, for the whole process.
// Called once GTK has started.
void prefer_dark_theme();

}  // namespace gleanary::shell
