/*
 * Encodes each new picture to PNG, writes it under a fresh name and points the indicator at that
 * folder and name. The previous file is deleted only after the switch, so a failed update leaves
 * the old icon showing. The same root check guards the folder the page names, the write and the
 * later delete. The indicator, the fallback menu and the current file belong to the object and are
 * released together in its destructor.
 */
#include "shell/resources/tray_icon.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

#include "logging/logger.h"
#include "platform/file_open.h"
#include "platform/file_writes.h"
#include "shell/base/main_thread.h"

namespace gleanary::shell {
namespace {

// Bus object paths and file names allow letters, digits and underscores.
std::string safe_name(const std::string& text) {
  // The loop variable is unsigned because `std::isalnum` is undefined for negative values.
  // "org.app-1" becomes "org_app_1", and the result is never empty.
  std::string out;
  for (unsigned char c : text) out.push_back(std::isalnum(c) ? static_cast<char>(c) : '_');
  return out.empty() ? "_" : out;
}

// Blocks the caller for up to a second waiting on the bus. No bus, an error and a timeout all
// count as "not registered".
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

// Links are resolved in the part of the path that exists and the missing rest is only normalised,
// so a folder not made yet can still be checked. If resolving fails, the answer is purely textual.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : r;
}

// Compares whole components, not characters: "/run/application" is not within "/run/app", though
// the string is a prefix. The root itself counts as within.
bool within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Whether `real` lies within one of `roots`, each with its links resolved.
platform::PathDecision within_roots(const std::vector<fs::path>& roots) {
  // The roots are resolved once, here, and copied into the closure, so the decision stays usable
  // after `roots` is gone.
  std::vector<fs::path> real_roots;
  for (const fs::path& root : roots) real_roots.push_back(resolved(root));
  return [real_roots](const fs::path& real) {
    return std::any_of(real_roots.begin(), real_roots.end(),
                       [&real](const fs::path& root) { return within(real, root); });
  };
}

Error outside_roots(const std::vector<fs::path>& roots, const std::string& given) {
  std::string inside;
  for (const fs::path& root : roots) inside += (inside.empty() ? "" : " or ") + root.string();
  return make_error(fmt::format("the tray icon folder must be inside {}: {}", inside, given));
}

}  // namespace

std::vector<fs::path> tray_roots(const std::string& app_id) {
  const fs::path runtime = fs::path(g_get_user_runtime_dir()) / app_id;
  const fs::path cache = fs::path(g_get_user_cache_dir()) / app_id;
  // Without a runtime folder of its own the session's runtime folder is the cache folder.
  if (runtime == cache) return {cache};
  return {runtime, cache};
}

Result<fs::path> confined_tray_folder(const std::string& given, const std::string& app_id) {
  const std::vector<fs::path> roots = tray_roots(app_id);
  const fs::path folder(given);
  const bool climbs = std::any_of(folder.begin(), folder.end(),
                                  [](const fs::path& part) { return part == ".."; });
  // Checked on the path as given, before resolving: a relative path would depend on the working
  // directory, and ".." is refused even where it would land back inside a root.
  if (folder.is_absolute() && !climbs) {
    const fs::path real = resolved(folder);
    // Hands back the resolved path, so later steps work on the folder that was checked and not on
    // the spelling the page used.
    if (within_roots(roots)(real)) return real;
  }
  return outside_roots(roots, given);
}

Result<fs::path> write_icon_file(const fs::path& folder, const std::string& file_name,
                                 std::string_view png, const std::vector<fs::path>& roots) {
  const platform::PathDecision inside = within_roots(roots);
  // One folder at a time, each made in a parent decided on; those above the roots are the
  // session's own and left as they are.
  fs::path prefix;
  for (const fs::path& part : folder) {
    prefix /= part;
    const platform::Opened parent = platform::open_parent(prefix, inside);
    // The result is dropped on purpose: a folder that already exists fails here too, and one that
    // is really missing shows up when the whole path is opened below.
    if (parent) ::mkdirat(parent.fd.get(), prefix.filename().c_str(), 0777);
  }
  const platform::Opened dir = platform::open_directory(folder, inside);
  if (dir.refused) return outside_roots(roots, folder.string());
  // Starts out as the error of the failed open, if any, so that a folder and a file failure share
  // the one message at the end.
  Status written = dir ? Status() : make_error(dir.error.message());
  if (dir) {
    // Our own name in the folder decided on; never a link, and never waiting on a pipe.
    const platform::UniqueFd file(
        ::openat(dir.fd.get(), file_name.c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0666));
    written = file.valid() ? platform::write_all(file.get(), png)
                           : make_error(std::error_code(errno, std::generic_category()).message());
  }
  if (!written) {
    return make_error(fmt::format("failed to write the tray icon at path: {} with error: {}",
                                  (folder / file_name).string(), written.error()));
  }
  return dir.real / file_name;
}

// Asks the bus afresh on every call, so a host started later is noticed; only the warning is
// limited to once.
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

// The constructor is private, so `make_shared` cannot be used; the custom deleter is what moves
// destruction to the main thread.
std::shared_ptr<TrayIcon> TrayIcon::make(const std::string& app_id,
                                         std::filesystem::path icon_folder) {
  return std::shared_ptr<TrayIcon>(new TrayIcon(app_id, std::move(icon_folder)),
                                   delete_on_main<TrayIcon>);
}

TrayIcon::TrayIcon(const std::string& app_id, std::filesystem::path icon_folder)
    : app_id_(app_id), icon_folder_(std::move(icon_folder)) {
  // Unique among the icons alive in this process, whatever the page calls them.
  bus_id_ = safe_name(fmt::format("{}_tray_{}", app_id, static_cast<const void*>(this)));
  const std::string& bus_id = bus_id_;
  indicator_ = app_indicator_new(bus_id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  // A new GtkMenu has a floating reference. Sinking it makes this object an owner, so the menu
  // survives being swapped out by `set_menu` and can be put back later.
  empty_menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  app_indicator_set_menu(indicator_, GTK_MENU(empty_menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

// The indicator is let go before the menus it was showing. Destroying the empty menu and then
// dropping the reference taken in the constructor releases it fully.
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
  // Removed only where icon files may be, whatever the folder has become since.
  const platform::Opened folder =
      platform::open_parent(icon_file_, within_roots(tray_roots(app_id_)));
  // A failed delete is ignored and the path is cleared either way, so a repeated call does
  // nothing.
  if (folder) ::unlinkat(folder.fd.get(), icon_file_.filename().c_str(), 0);
  icon_file_.clear();
}

Status TrayIcon::set_icon(GdkPixbuf* pixbuf) {
  // Hosts cache icons by name, so every new picture gets a new one.
  const std::string name = fmt::format("{}-{}", bus_id_, ++icon_count_);
  gchar* png = nullptr;
  gsize size = 0;
  GError* gerror = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", &gerror, nullptr)) {
    Error e = make_error(fmt::format("failed to write the tray icon at path: {} with error: {}",
                                     (icon_folder_ / (name + ".png")).string(),
                                     gerror ? gerror->message : "unknown"));
    if (gerror) g_error_free(gerror);
    return e;
  }
  Result<std::filesystem::path> file = write_icon_file(
      icon_folder_, name + ".png", std::string_view(png, size), tray_roots(app_id_));
  // Freed before the result is looked at, so that success and failure both release the buffer.
  g_free(png);
  if (!file) return std::move(file).take_error();
  // The host finds the picture as theme folder plus name without the extension, so the folder must
  // be the real one the file was written to.
  app_indicator_set_icon_theme_path(indicator_, file->parent_path().c_str());
  app_indicator_set_icon_full(indicator_, name.c_str(), tooltip_.c_str());
  // Must run while `icon_file_` still holds the old path; after the assignment below it would
  // delete the file just shown.
  forget_icon_file();
  icon_file_ = *file;
  icon_name_ = name;
  return {};
}

// The indicator gets the new widget before the old node is released by the assignment. A node
// passed here needs to be a menu or submenu, as other kinds have no menu widget.
void TrayIcon::set_menu(std::shared_ptr<MenuNode> menu) {
  GtkWidget* widget = menu ? menu->menu_widget() : empty_menu_;
  app_indicator_set_menu(indicator_, GTK_MENU(widget));
  menu_ = std::move(menu);
}

void TrayIcon::set_tooltip(const std::optional<std::string>& tooltip) {
  // The protocol's title is what hosts show on hover; the icon description is read aloud.
  tooltip_ = tooltip.value_or("");
  app_indicator_set_title(indicator_, tooltip_.c_str());
  // Before the first icon there is no name to describe; `set_icon` passes the stored tooltip along
  // when one arrives.
  if (!icon_name_.empty()) {
    app_indicator_set_icon_full(indicator_, icon_name_.c_str(), tooltip_.c_str());
  }
}

void TrayIcon::set_title(const std::optional<std::string>& title) {
  // Text beside the icon.
  app_indicator_set_label(indicator_, title.value_or("").c_str(), "");
}

// Passive hides the icon but keeps the indicator with its menu and picture, so showing it again
// needs no set-up.
void TrayIcon::set_visible(bool visible) {
  app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE
                                               : APP_INDICATOR_STATUS_PASSIVE);
}

}  // namespace gleanary::shell
