/*
 * Decides what the page may reach: the shell commands it may call, the file paths it may use and
 * the addresses it may open. Each check compares the request with a fixed list or scope and
 * returns an error text naming what was refused. Command names are matched exactly in a sorted
 * table, addresses by glob, and paths by resolving them before comparing them with the user's
 * folders and the picked paths. The picked set is the one part that changes after construction,
 * and a mutex guards it.
 */
#include "shell/base/permissions.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// The granted shell commands, sorted for binary search.
constexpr std::array<std::string_view, 108> kAllowedCommands = {
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|shell_version",
    "plugin:app|version",
    "plugin:dialog|ask",
    "plugin:dialog|confirm",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:fs|copy_file",
    "plugin:fs|create",
    "plugin:fs|exists",
    "plugin:fs|ftruncate",
    "plugin:fs|mkdir",
    "plugin:fs|read_dir",
    "plugin:fs|read_file",
    "plugin:fs|read_text_file",
    "plugin:fs|read_text_file_lines",
    "plugin:fs|read_text_file_lines_next",
    "plugin:fs|remove",
    "plugin:fs|rename",
    "plugin:fs|truncate",
    "plugin:fs|write",
    "plugin:fs|write_file",
    "plugin:fs|write_text_file",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};


// Each pattern ends in '*', so only the start of an address is judged: the web schemes need both
// slashes, the other two just the colon.
constexpr std::array<std::string_view, 4> kOpenerScope = {"mailto:*", "tel:*", "http://*",
                                                          "https://*"};

// Binary search relies on this order, so a misplaced entry stops the build instead of becoming a
// grant that is not found. An array size above the number of names also fails, as it leaves empty
// names at the end.
static_assert(std::is_sorted(kAllowedCommands.begin(), kAllowedCommands.end()));

// Whole-text glob where '*' matches any run of characters (addresses have no folders).
bool glob_match_any(std::string_view pattern, std::string_view text) {
  // `star` is the last '*' seen and `mark` the text position where its run ends. For "tel:*" and
  // "tel:12", four characters match, the star is noted with `mark` at 4, and the run then grows to
  // 5 and 6, which ends the text with the pattern used up.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first matches nothing; its run grows only when what follows fails to match.
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Going back to the latest star is enough, because it can take in whatever a longer run of
      // an earlier one would have.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool has_parent_component(const fs::path& p) {
  // Whole components are compared, so a name such as "a..b" passes while "/x/../y" is caught.
  return std::any_of(p.begin(), p.end(), [](const fs::path& c) { return c == ".."; });
}

fs::path resolved(const fs::path& p) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist yet, which a file about to be
  // created needs.
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

}  // namespace

bool CommandPermissions::is_allowed_name(std::string_view command) const {
  return std::binary_search(kAllowedCommands.begin(), kAllowedCommands.end(), command);
}

Status CommandPermissions::check(std::string_view command, std::string_view window_label,
                                 bool local_page) const {
  // Every grant names the window "main" and only the application's own pages.
  if (is_allowed_name(command) && window_label == kMainWindowLabel &&
      local_page) {
    return {};
  }
  // One text serves for an unknown command, another window and a foreign page, so the message does
  // not tell which condition failed.
  return make_error(fmt::format("Command {} not allowed by ACL", command));
}

std::size_t CommandPermissions::allowed_count() const { return kAllowedCommands.size(); }

std::span<const std::string_view> CommandPermissions::allowed_names() const {
  return kAllowedCommands;
}

const CommandPermissions& command_permissions() {
  // Built once on first use and kept until exit, so the address stored in AppContext stays valid.
  static const CommandPermissions permissions;
  return permissions;
}

FsScope::FsScope(const platform::UserFolders& folders) {
  for (const auto& f : {folders.download, folders.document, folders.desktop, folders.home}) {
    // A folder the system does not report is left out and so grants nothing.
    if (f) folders_.push_back(*f);
  }
}

Result<fs::path> FsScope::check(const std::string& path) const {
  return allowed(path, resolved(path));
}

Result<fs::path> FsScope::check_entry(const std::string& path) const {
  const fs::path given(path);
  // A path ending in a slash has no last name to keep apart, so the whole of it is resolved.
  if (!given.has_filename()) return check(path);
  // With a link "/home/u/l" to "/etc/x", this keeps "/home/u/l", where check would judge "/etc/x".
  return allowed(path, resolved(given.parent_path()) / given.filename());
}

Result<fs::path> FsScope::allowed(const std::string& path, const fs::path& target) const {
  const fs::path given(path);
  auto forbidden = [&] { return make_error(fmt::format("forbidden path: {}", path)); };
  // The form is judged on the path as given, because resolving has already removed any ".." from
  // `target`.
  if (path.empty() || !given.is_absolute() || has_parent_component(given)) return forbidden();
  if (!covers(target)) return forbidden();
  return target;
}

bool FsScope::covers(const fs::path& target) const {
  for (const fs::path& folder : folders_) {
    // Folders are resolved at each check: they may be created or relinked while running.
    const fs::path f = resolved(folder);
    // Only one level is covered: for "/home/u", the file "/home/u/a" passes but "/home/u/sub/a"
    // does not, unless "sub" is itself a listed folder or the file was picked.
    if (target == f || target.parent_path() == f) return true;
  }
  // Taken only now, as the folder list is fixed after construction and resolving it may touch the
  // disk.
  std::lock_guard lock(mutex_);
  return picked_.count(target) != 0;
}

void FsScope::allow_picked(const fs::path& path) {
  std::lock_guard lock(mutex_);
  // Stored resolved because covers compares resolved targets; a pick made through a link would
  // otherwise not be found.
  picked_.insert(resolved(path));
}

Status check_opener_url(std::string_view url) {
  // Schemes are case-insensitive; compare them in lower case.
  std::string normalised(url);
  const std::size_t colon = normalised.find(':');
  if (colon != std::string::npos) {
    std::transform(normalised.begin(), normalised.begin() + static_cast<long>(colon),
                   normalised.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  for (std::string_view pattern : kOpenerScope) {
    if (glob_match_any(pattern, normalised)) return {};
  }
  return make_error(fmt::format("forbidden url: {}", url));
}

}  // namespace gleanary::shell
