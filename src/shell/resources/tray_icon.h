#pragma once
// A status-area icon the page holds by number, shown through the StatusNotifier protocol
// (libayatana-appindicator). The icon's pixels are written as a PNG file into a folder the
// tray host reads, since the protocol names icons by file.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/resources/menu_resource.h"
#include "shell/base/resource_table.h"

typedef struct _AppIndicator AppIndicator;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkWidget GtkWidget;

namespace gleanary::shell {

class TrayIcon : public Resource {
 public:
  // `app_id` keeps the icons of different programs apart on the bus. `icon_folder` is one
  // confined_tray_folder() allowed. Whichever thread lets go of it last, the icon is taken
  // apart on the main thread.
  static std::shared_ptr<TrayIcon> make(const std::string& app_id,
                                        std::filesystem::path icon_folder);
  ~TrayIcon() override;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  std::string id;  // the page's name for the icon
  ResourceId rid = 0;

  Status set_icon(GdkPixbuf* pixbuf);
  // Without a menu the icon carries an empty one: hosts do not show an icon without any.
  void set_menu(std::shared_ptr<MenuNode> menu);
  void set_tooltip(const std::optional<std::string>& tooltip);
  void set_title(const std::optional<std::string>& title);
  void set_visible(bool visible);
  void set_icon_folder(std::filesystem::path folder) { icon_folder_ = std::move(folder); }

 private:
  TrayIcon(const std::string& app_id, std::filesystem::path icon_folder);

  void forget_icon_file();

  std::string app_id_;
  std::string bus_id_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* empty_menu_ = nullptr;
  std::shared_ptr<MenuNode> menu_;
  std::filesystem::path icon_folder_;
  std::filesystem::path icon_file_;
  std::string icon_name_;
  std::string tooltip_;
  int icon_count_ = 0;
};

// The folder icon files go to unless the page names another: under $XDG_RUNTIME_DIR.
std::filesystem::path default_tray_folder(const std::string& app_id);

// The folders icon files may go to: the application's own runtime and cache folders, links
// resolved (one folder when the session has no runtime folder of its own).
std::vector<std::filesystem::path> tray_roots(const std::string& app_id);

// The folder the page names for icon files, when it lies within the application's own
// runtime or cache folder (links resolved); anything else is refused, since a file is
// written there.
Result<std::filesystem::path> confined_tray_folder(const std::string& given,
                                                   const std::string& app_id);

// Writes `png` as the new file `file_name` in `folder`, making the folders missing within
// `roots`. Every folder is decided on as it was opened, and the file is made through the one
// decided on last, so a folder swapped for a link on the way leads nowhere outside `roots`.
// The real path of the file written.
Result<std::filesystem::path> write_icon_file(const std::filesystem::path& folder,
                                              const std::string& file_name,
                                              std::string_view png,
                                              const std::vector<std::filesystem::path>& roots);

// Whether a StatusNotifier host is registered on the session bus; logged once per process
// when none is, since the icons are then kept but not shown.
bool tray_host_running();

}  // namespace gleanary::shell
