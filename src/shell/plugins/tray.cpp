/*
 * Creates, finds, changes and removes tray icons for the page. run_tray_command looks the command
 * up in a table and sends whatever the handler returns, value or error. Icons are kept in the
 * shared resource table, where the setters find them by `rid`; a separate text id serves the
 * commands that search by name. Creation and the later setters share the helpers for icon, menu
 * and folder, so a missing argument means the same in both.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <fmt/format.h>

#include <map>

#include "shell/resources/image_resource.h"
#include "shell/base/args.h"
#include "shell/plugins/plugins.h"
#include "shell/resources/tray_icon.h"
#include "shell/assets/window_icon.h"

namespace gleanary::shell {
namespace {

// Holds references only, so it must not be kept beyond the handler call it was made for.
struct TrayCall {
  PluginServices& services;
  const PluginArgs& args;
};

using TrayHandler = Result<json::Value> (*)(const TrayCall&);

Result<std::shared_ptr<TrayIcon>> tray_of(const TrayCall& t) {
  return t.args.resource<TrayIcon>(t.services.resources, "rid");
}

// The application's own icon when the page gives none.
Status apply_icon(const TrayCall& t, TrayIcon& tray, const PluginArgs& args) {
  // `args` is passed apart from t.args because new_tray reads this key from its nested options,
  // while set_icon reads it from the call itself.
  if (args.has("icon")) {
    TAKE_ARG(image, args.resource<ImageResource>(t.services.resources, "icon"));
    return tray.set_icon((*image)->pixbuf());
  }
  const auto& pixels = t.services.context.default_window_icon;
  // Four bytes are needed for each pixel, so a side of 32 would take 32 * 32 * 4 = 4096. With any
  // other length, an empty icon included, the tray is left as it is and the call still succeeds.
  if (pixels.size() != std::size_t{kWindowIconSize} * kWindowIconSize * 4) return {};
  Result<GdkPixbuf*> app_icon = pixbuf_from_rgba(
      std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size()), kWindowIconSize,
      kWindowIconSize);
  if (!app_icon) return std::move(app_icon).take_error();
  Status set = tray.set_icon(*app_icon);
  // The result is held in `set` so that our reference to the pixbuf is dropped whether or not
  // set_icon succeeded.
  g_object_unref(*app_icon);
  return set;
}

// `menu`: {rid, kind} of a menu, or null for none.
Status apply_menu(const TrayCall& t, TrayIcon& tray, const PluginArgs& args) {
  if (!args.has("menu")) {
    // Leaving out the menu takes off the one set before; it does not mean "no change".
    tray.set_menu(nullptr);
    return {};
  }
  TAKE_ARG(menu, args.object("menu", "a menu"));
  TAKE_ARG(rid, menu->rid("rid"));
  auto node = t.services.resources.get<MenuNode>(*rid);
  // The page's own `kind` is not read. The node found under the id is asked instead, so a menu
  // node of another kind is refused as an invalid resource.
  if (!node || node->kind() != MenuKind::kMenu) return invalid_resource(*rid);
  tray.set_menu(std::move(node));
  return {};
}

Result<std::filesystem::path> icon_folder(const PluginArgs& args, const char* key,
                                          const std::string& app_id) {
  TAKE_ARG(given, args.optional_text(key));
  // Without a path the app's default folder is used. A path from the page is not taken as it
  // stands but goes through confined_tray_folder.
  if (!*given) return default_tray_folder(app_id);
  return confined_tray_folder(**given, app_id);
}

// Arguments are read and the id checked before the icon is made, and the icon joins the resource
// table last. A failure on the way therefore leaves no entry behind.
Result<json::Value> new_tray(const TrayCall& t) {
  TAKE_ARG(options, t.args.optional_object("options"));
  const PluginArgs& o = *options;
  const std::string& app_id = t.services.context.config.identifier;
  TAKE_ARG(id, o.optional_text("id"));
  // The search runs only when the page gave an id, since the commands that look up by id expect
  // one icon for it.
  if (*id && t.services.resources.find_id<TrayIcon>(
                 [&](const TrayIcon& tray) { return tray.id == **id; })) {
    return make_error(fmt::format("a tray icon with id {} already exists", **id));
  }
  TAKE_ARG(folder, icon_folder(o, "tempDirPath", app_id));
  TAKE_ARG(tooltip, o.optional_text("tooltip"));
  TAKE_ARG(title, o.optional_text("title"));

  tray_host_running();
  auto tray = TrayIcon::make(app_id, *folder);
  if (Status s = apply_menu(t, *tray, o); !s) return std::move(s).take_error();
  tray->set_tooltip(*tooltip);
  tray->set_title(*title);
  if (Status s = apply_icon(t, *tray, o); !s) return std::move(s).take_error();
  // The number exists only once the icon is in the table, so the fallback id must come after this
  // line. An icon added as 7 without an id of its own gets the id "7".
  tray->rid = t.services.resources.add(tray);
  tray->id = id->value_or(std::to_string(tray->rid));
  return json::Value{{"rid", tray->rid}, {"id", tray->id}};
}

Result<json::Value> get_by_id(const TrayCall& t) {
  TAKE_ARG(id, t.args.text("id"));
  const auto rid = t.services.resources.find_id<TrayIcon>(
      [&](const TrayIcon& tray) { return tray.id == *id; });
  // An id that no icon has is answered with null, not with an error.
  return rid ? json::Value(*rid) : json::Value(nullptr);
}

Result<json::Value> remove_by_id(const TrayCall& t) {
  TAKE_ARG(id, t.args.text("id"));
  const auto rid = t.services.resources.find_id<TrayIcon>(
      [&](const TrayIcon& tray) { return tray.id == *id; });
  // Removing an id that is not there is no error, and the answer is null either way.
  if (rid) t.services.resources.close(*rid);
  return json::Value(nullptr);
}

// Options of other desktops: template icons take the menu bar's colour there, and a left
// click there may do something else than open the menu. Hosts here always open the menu.
Result<json::Value> other_desktop_option(const TrayCall& t, const char* key) {
  // Both arguments are read although neither is used, so a bad call can still be answered with an
  // error.
  TAKE_ARG(tray, tray_of(t));
  TAKE_ARG(flag, t.args.boolean(key));
  return json::Value(nullptr);
}

const std::map<std::string, TrayHandler>& tray_handlers() {
  // Built on the first call and kept for the life of the process. The lambdas capture nothing,
  // which lets them convert to the plain function pointer TrayHandler.
  static const std::map<std::string, TrayHandler> kHandlers = {
      {"new", new_tray},
      {"get_by_id", get_by_id},
      {"remove_by_id", remove_by_id},
      {"set_icon",
       [](const TrayCall& t) -> Result<json::Value> {
         TAKE_ARG(tray, tray_of(t));
         // Called without an icon, this goes back to the application's own icon.
         if (Status s = apply_icon(t, **tray, t.args); !s) return std::move(s).take_error();
         return json::Value(nullptr);
       }},
      {"set_menu",
       [](const TrayCall& t) -> Result<json::Value> {
         TAKE_ARG(tray, tray_of(t));
         if (Status s = apply_menu(t, **tray, t.args); !s) return std::move(s).take_error();
         return json::Value(nullptr);
       }},
      {"set_tooltip",
       [](const TrayCall& t) -> Result<json::Value> {
         TAKE_ARG(tray, tray_of(t));
         TAKE_ARG(tooltip, t.args.optional_text("tooltip"));
         (*tray)->set_tooltip(*tooltip);
         return json::Value(nullptr);
       }},
      {"set_title",
       [](const TrayCall& t) -> Result<json::Value> {
         TAKE_ARG(tray, tray_of(t));
         TAKE_ARG(title, t.args.optional_text("title"));
         (*tray)->set_title(*title);
         return json::Value(nullptr);
       }},
      {"set_visible",
       [](const TrayCall& t) -> Result<json::Value> {
         TAKE_ARG(tray, tray_of(t));
         TAKE_ARG(visible, t.args.boolean("visible"));
         (*tray)->set_visible(*visible);
         return json::Value(nullptr);
       }},
      {"set_temp_dir_path",
       [](const TrayCall& t) -> Result<json::Value> {
         TAKE_ARG(tray, tray_of(t));
         // Called without a path, this goes back to the app's default folder.
         TAKE_ARG(folder, icon_folder(t.args, "path", t.services.context.config.identifier));
         (*tray)->set_icon_folder(*folder);
         return json::Value(nullptr);
       }},
      {"set_icon_as_template",
       [](const TrayCall& t) { return other_desktop_option(t, "asTemplate"); }},
      {"set_show_menu_on_left_click",
       [](const TrayCall& t) { return other_desktop_option(t, "onLeft"); }},
  };
  return kHandlers;
}

}  // namespace

bool run_tray_command(PluginServices& services, const std::string& command, PluginCall& call) {
  const auto& handlers = tray_handlers();
  auto it = handlers.find(command);
  // An unknown command is turned down before anything is answered, as the caller expects when it
  // gets false.
  if (it == handlers.end()) return false;
  const PluginArgs args(call.args, command);
  reply_json(call, it->second(TrayCall{services, args}));
  return true;
}

}  // namespace gleanary::shell
