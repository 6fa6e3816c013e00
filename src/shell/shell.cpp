/*
 * Collects plugins, state, hooks and the command handler, then `run` builds the services, the
 * bridge, the web context and the windows in that order and blocks in the GTK loop. Set-up calls
 * belong before `run`, which passes the handler to the bridge. Closing the main window ends the
 * loop even while others are open. Everything lives in one `Impl`, whose address the callbacks
 * capture, so it has to outlive the windows and the bridge.
 */
#include "shell/shell.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "shell/assets/asset_scheme.h"
#include "shell/window/automation.h"
#include "shell/window/downloads.h"
#include "shell/bridge/event_hub.h"
#include "shell/base/main_thread.h"
#include "shell/window/main_window.h"
#include "shell/shell_app_handle.h"
#include "shell/web_process/web_process.h"
#include "shell/assets/window_icon.h"

namespace gleanary::shell {

// Members are destroyed in reverse order, so their sequence matters: `events` comes before
// `app_handle`, which keeps a reference to it, and `context` before the services and bridge built
// from it.
struct Shell::Impl {
  explicit Impl(ShellOptions o)
      : options(o),
        fs_scope(platform::user_folders()),
        app_handle(std::make_shared<ShellAppHandle>(events)) {}

  ShellOptions options;
  std::set<Plugin> plugins;
  std::map<std::type_index, std::shared_ptr<void>> state;
  CommandHandler handler;
  std::vector<WindowEventHook> hooks;
  EventHub events;
  FsScope fs_scope;
  ResourceTable resources;
  std::shared_ptr<ShellAppHandle> app_handle;

  // Empty until `run` receives the context.
  std::optional<AppContext> context;
  std::optional<PluginServices> services;
  std::unique_ptr<Bridge> bridge;
  WebKitWebContext* web_context = nullptr;
  GdkPixbuf* icon = nullptr;
  WindowMap windows;
  int automation_windows = 0;
  // Last, so it is joined before anything its tasks use goes away.
  app::WorkerPool file_work{1};

  WindowServices window_services() {
    WindowServices ws{web_context, icon, options.automation, bridge.get(), &events, {}, {},
                      context->assets};
    ws.on_event = [this](const std::string& label, app::WindowEventKind kind) {
      // Hooks run in the order they were added. A hook must not add another while it runs, since
      // growing the vector would invalidate this loop.
      for (const auto& hook : hooks) hook(label, kind);
    };
    ws.on_destroyed = [this](const std::string& label) {
      windows.erase(label);
      // The application ends with its main window.
      if (label == kMainWindowLabel || windows.empty()) gtk_main_quit();
    };
    return ws;
  }

  // Copies the first configured window, so the configuration must list at least one. The counter
  // gives the labels "automation-1", "automation-2" and so on, which keeps the entries in
  // `windows` apart.
  WebKitWebView* open_automation_window() {
    WindowSettings settings = context->config.windows.front();
    settings.label = fmt::format("automation-{}", ++automation_windows);
    settings.page.clear();
    ShellWindow w = open_window(settings, window_services());
    windows[w.label] = w;
    return w.view;
  }
};

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>(options)) {}

Shell::~Shell() = default;

void Shell::add_plugin(Plugin plugin) { impl_->plugins.insert(plugin); }

Status Shell::manage_erased(std::type_index type, const std::string& name,
                            std::shared_ptr<void> value) {
  // The first value of a type stays; a second is refused and never replaces it.
  if (impl_->state.count(type) != 0) {
    return make_error(fmt::format("state for type '{}' is already being managed", name));
  }
  impl_->state.emplace(type, std::move(value));
  return {};
}

// Null when nothing of that type is managed. The cast back in `state` is sound because the key is
// the type the value was stored under.
std::shared_ptr<void> Shell::state_erased(std::type_index type) const {
  auto it = impl_->state.find(type);
  return it == impl_->state.end() ? nullptr : it->second;
}

void Shell::set_command_handler(CommandHandler handler) { impl_->handler = std::move(handler); }

void Shell::add_window_event_hook(WindowEventHook hook) {
  impl_->hooks.push_back(std::move(hook));
}

std::shared_ptr<app::AppHandle> Shell::app_handle() const { return impl_->app_handle; }

void prefer_dark_theme() {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

Status Shell::run(AppContext context) {
  Impl& s = *impl_;
  mark_main_thread();
  // Set before GTK starts, because GTK derives the window class from the program name.
  g_set_prgname(context.config.identifier.c_str());
  g_set_application_name(context.config.product_name.c_str());
  // Unlike `gtk_init`, this reports a missing display instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    return make_error("cannot open the display");
  }
  prefer_dark_theme();

  // The parameter is moved from here on; everything below reads `s.context`.
  s.context = std::move(context);
  s.services.emplace(PluginServices{*s.context, s.fs_scope, s.events, s.plugins, s.resources,
                                    s.options.automation, &s.windows, &s.file_work});
  s.bridge = std::make_unique<Bridge>(
      *s.context, [&s](PluginCall call) { return run_plugin_command(*s.services, std::move(call)); },
      s.handler);

  // Has to exist before the first `window_services` call, which copies the pointer, and is fully
  // set up before any window loads a page.
  s.web_context = webkit_web_context_new();
  load_web_process_module(s.web_context);
  register_asset_scheme(s.web_context, *s.context->assets);
  const platform::UserFolders folders = platform::user_folders();
  handle_downloads(s.web_context, folders.download.value_or(std::filesystem::path()),
                   s.options.automation);

  // Four bytes per pixel: a side of 32 would need exactly 4096 bytes. With any other size `icon`
  // stays null and no default icon is set.
  if (s.context->default_window_icon.size() == kWindowIconSize * kWindowIconSize * 4) {
    // The pixbuf does not copy the pixels and has no free function, so the bytes in `s.context`
    // must stay unchanged while it is in use.
    s.icon = gdk_pixbuf_new_from_data(s.context->default_window_icon.data(),
                                      GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                      kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
    gtk_window_set_default_icon(s.icon);
  }

  if (s.options.automation) {
    const PackageInfo& package = s.context->package;
    enable_automation(
        s.web_context, package.name.c_str(), package.version.major, package.version.minor,
        package.version.patch,
        AutomationHooks{[&s] {
                          // Looked up on each request, since the main window is opened further
                          // down and may be gone later.
                          auto it = s.windows.find(std::string(kMainWindowLabel));
                          return it == s.windows.end() ? nullptr : it->second.view;
                        },
                        [&s] { return s.open_automation_window(); }});
  }

  for (const WindowSettings& settings : s.context->config.windows) {
    if (!settings.create_at_start) continue;
    ShellWindow w = open_window(settings, s.window_services());
    s.windows[w.label] = w;
  }
  // Without a window nothing would ever call `gtk_main_quit`, so the loop is not entered and the
  // run counts as a success.
  if (s.windows.empty()) return {};
  gtk_main();
  return {};
}

}  // namespace gleanary::shell
