#pragma once
// The fixed description of the application the shell runs: names, version, the one window,
// security settings, the page files, the window icon and the page's grants.
#include <span>
#include <string>
#include <vector>

#include "shell/assets/asset_table.h"
#include "shell/base/permissions.h"

namespace gleanary::shell {

inline constexpr const char* kProductName = "Gleanary";
inline constexpr const char* kVersion = "1.0.4";

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
};

struct WindowSettings {
  std::string label;
  std::string page;
  std::string title;
  bool create_at_start = true;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool centered = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop = true;
};

struct SecuritySettings {
  // None configured: no policy header or meta element is added to any page.
  std::string content_security_policy;
  bool freeze_prototype = false;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool global_api_object = false;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  const EmbeddedAssetTable* assets = nullptr;
  std::span<const unsigned char> default_window_icon;  // 32 x 32 RGBA
  const CommandPermissions* permissions = nullptr;
};

// Assembles the context from values fixed at build time; the page files, script hashes and
// icon pixels are referenced, never copied.
AppContext generate_app_context();

}  // namespace gleanary::shell
