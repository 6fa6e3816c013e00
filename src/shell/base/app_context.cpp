/*
 * Fills one AppContext from build-time constants and the single main window, and points it at the
 * asset table, grants and icon pixels, which must outlive it.
 */
#include "shell/base/app_context.h"

#include "platform/app_identity.h"
#include "shell/assets/window_icon.h"

namespace gleanary::shell {
namespace {

WindowSettings main_window() {
  WindowSettings w;
  // The label has to equal kMainWindowLabel, because CommandPermissions::check grants commands to
  // that label alone.
  w.label = std::string(kMainWindowLabel);
  w.page = "index.html";
  w.title = kProductName;
  w.width = 1280;
  w.height = 800;
  w.min_width = 1024;
  w.min_height = 640;
  return w;
}

}  // namespace

AppContext generate_app_context() {
  AppContext ctx;
  ctx.config.product_name = kProductName;
  ctx.config.version = kVersion;
  ctx.config.identifier = std::string(app::kAppIdentifier);
  ctx.config.windows.push_back(main_window());
  ctx.config.dev_url = "http://localhost:1420";
  ctx.config.frontend_dist = "../dist";
  ctx.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                             "icons/icon.icns", "icons/icon.ico"};
  ctx.assets = &embedded_assets();
  // These numbers restate kVersion, "1.0.4", in parts, so the two must change together.
  ctx.package = PackageInfo{kProductName, SemanticVersion{1, 0, 4}};
  ctx.permissions = &command_permissions();
  ctx.default_window_icon = window_icon_rgba();
  return ctx;
}

}  // namespace gleanary::shell
