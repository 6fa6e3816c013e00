#include "shell/resources/tray_icon.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "logging/logger.h"

namespace gleanary::shell {
namespace {

// Bus object paths and file names allow letters, digits and underscores.
std::string safe_name(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out.push_back(std::isalnum(c) ? static_cast<char>(c) : '_');
  return out.empty() ? "_" : out;
}

bool watcher_registered() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (error) g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

}  // namespace

std::filesystem::path default_tray_folder(const std::string& app_id) {
  return std::filesystem::path(g_get_user_runtime_dir()) / app_id / "tray";
}

namespace {

namespace fs = std::filesystem;

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : r;
}

bool within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

Result<fs::path> confined_tray_folder(const std::string& given, const std::string& app_id) {
  const fs::path runtime = fs::path(g_get_user_runtime_dir()) / app_id;
  const fs::path cache = fs::path(g_get_user_cache_dir()) / app_id;
  const fs::path folder(given);
  const bool climbs = std::any_of(folder.begin(), folder.end(),
                                  [](const fs::path& part) { return part == ".."; });
  if (folder.is_absolute() && !climbs) {
    const fs::path real = resolved(folder);
    if (within(real, resolved(runtime)) || within(real, resolved(cache))) return real;
  }
  // Without a runtime folder of its own the session's runtime folder is the cache folder.
  if (runtime == cache) {
    return make_error(
        fmt::format("the tray icon folder must be inside {}: {}", cache.string(), given));
  }
  return make_error(fmt::format("the tray icon folder must be inside {} or {}: {}",
                                runtime.string(), cache.string(), given));
}

bool tray_host_running() {
  const bool running = watcher_registered();
  static std::once_flag logged;
  if (!running) {
    std::call_once(logged, [] {
      logging::log_warn("no tray host is running: tray icons are kept but not shown");
    });
  }
  return running;
}

TrayIcon::TrayIcon(const std::string& app_id, std::filesystem::path icon_folder)
    : app_id_(app_id), icon_folder_(std::move(icon_folder)) {
  // Unique among the icons alive in this process, whatever the page calls them.
  bus_id_ = safe_name(fmt::format("{}_tray_{}", app_id, static_cast<const void*>(this)));
  const std::string& bus_id = bus_id_;
  indicator_ = app_indicator_new(bus_id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  empty_menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  app_indicator_set_menu(indicator_, GTK_MENU(empty_menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

TrayIcon::~TrayIcon() {
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  menu_.reset();
  gtk_widget_destroy(empty_menu_);
  g_object_unref(empty_menu_);
  forget_icon_file();
}

void TrayIcon::forget_icon_file() {
  if (icon_file_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(icon_file_, ignored);
  icon_file_.clear();
}

Status TrayIcon::set_icon(GdkPixbuf* pixbuf) {
  std::error_code error;
  std::filesystem::create_directories(icon_folder_, error);
  // Decided again on the folder as it now is: a link put in its place leads nowhere else.
  auto folder = confined_tray_folder(icon_folder_.string(), app_id_);
  if (!folder) return std::move(folder).take_error();
  // Hosts cache icons by name, so every new picture gets a new one.
  const std::string name = fmt::format("{}-{}", bus_id_, ++icon_count_);
  const std::filesystem::path file = *folder / (name + ".png");
  GError* gerror = nullptr;
  if (!gdk_pixbuf_save(pixbuf, file.c_str(), "png", &gerror, nullptr)) {
    Error e = make_error(fmt::format("failed to write the tray icon at path: {} with error: {}",
                                     file.string(), gerror ? gerror->message : "unknown"));
    if (gerror) g_error_free(gerror);
    return e;
  }
  app_indicator_set_icon_theme_path(indicator_, folder->c_str());
  app_indicator_set_icon_full(indicator_, name.c_str(), tooltip_.c_str());
  forget_icon_file();
  icon_file_ = file;
  icon_name_ = name;
  return {};
}

void TrayIcon::set_menu(std::shared_ptr<MenuNode> menu) {
  GtkWidget* widget = menu ? menu->menu_widget() : empty_menu_;
  app_indicator_set_menu(indicator_, GTK_MENU(widget));
  menu_ = std::move(menu);
}

void TrayIcon::set_tooltip(const std::optional<std::string>& tooltip) {
  // The protocol's title is what hosts show on hover; the icon description is read aloud.
  tooltip_ = tooltip.value_or("");
  app_indicator_set_title(indicator_, tooltip_.c_str());
  if (!icon_name_.empty()) {
    app_indicator_set_icon_full(indicator_, icon_name_.c_str(), tooltip_.c_str());
  }
}

void TrayIcon::set_title(const std::optional<std::string>& title) {
  // Text beside the icon.
  app_indicator_set_label(indicator_, title.value_or("").c_str(), "");
}

void TrayIcon::set_visible(bool visible) {
  app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE
                                               : APP_INDICATOR_STATUS_PASSIVE);
}

}  // namespace gleanary::shell
