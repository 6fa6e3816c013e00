#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <optional>

#include "shell/resources/menu_resource.h"
#include "shell/base/args.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {
namespace {

struct MenuCall {
  PluginServices& services;
  PluginCall& call;
  const std::string& command;
  const PluginArgs& args;
};

using MenuHandler = Result<json::Value> (*)(const MenuCall&);

// The node under `rid`; a `kind` argument, when given, must match it.
Result<std::shared_ptr<MenuNode>> node_of(const MenuCall& m) {
  TAKE_ARG(node, m.args.resource<MenuNode>(m.services.resources, "rid"));
  if (m.args.has("kind")) {
    TAKE_ARG(kind, m.args.text("kind"));
    if (menu_kind_from(*kind) != (*node)->kind()) return invalid_resource((*node)->rid);
  }
  return node;
}

Result<std::shared_ptr<MenuNode>> menu_of(const MenuCall& m) {
  TAKE_ARG(node, node_of(m));
  if (!(*node)->is_menu()) return invalid_resource((*node)->rid);
  return node;
}

Result<std::shared_ptr<MenuNode>> item_of(const MenuCall& m) {
  TAKE_ARG(node, node_of(m));
  if ((*node)->kind() == MenuKind::kMenu) return invalid_resource((*node)->rid);
  return node;
}

Result<json::Value> new_node(const MenuCall& m) {
  TAKE_ARG(kind_name, m.args.text("kind"));
  const auto kind = menu_kind_from(*kind_name);
  if (!kind) {
    return m.args.wrong_type("kind", "one of Menu, MenuItem, Predefined, Submenu, Check, Icon");
  }
  static const json::Value kNoOptions = json::Value::object();
  const json::Value* options = &kNoOptions;
  if (m.args.has("options")) {
    // Read in place: a tree of many items is not copied before its limits are checked.
    TAKE_ARG(found, m.args.value("options"));
    options = *found;
    if (!options->is_object()) return m.args.wrong_type("options", "an object");
  }
  TAKE_ARG(node, make_menu_node(m.services, m.command, *kind, *options));
  return (*node)->handle();
}

// `items`: one entry or a list; each is {rid, kind} of an existing item or a new item's
// options. Entries before a failing one stay added.
Result<json::Value> add_items(const MenuCall& m, std::optional<std::size_t> at) {
  TAKE_ARG(menu, menu_of(m));
  std::size_t position = at.value_or((*menu)->children().size());
  // Read in place: a tree of many items is not copied before its limits are checked.
  TAKE_ARG(found, m.args.value("items"));
  const json::Value& items = **found;
  const json::Value one = items.is_array() ? json::Value() : json::Value::array({items});
  const json::Value& list = items.is_array() ? items : one;
  if (Status s = add_menu_items(m.services, m.command, **menu, list, position); !s) {
    return std::move(s).take_error();
  }
  return json::Value(nullptr);
}

Result<json::Value> remove_item(const MenuCall& m) {
  TAKE_ARG(menu, menu_of(m));
  TAKE_ARG(item, m.args.object("item", "a menu item"));
  TAKE_ARG(child, item->resource<MenuNode>(m.services.resources, "rid"));
  if (!(*menu)->remove(child->get())) return make_error("the item is not in this menu");
  return json::Value(nullptr);
}

Result<json::Value> remove_at(const MenuCall& m) {
  TAKE_ARG(menu, menu_of(m));
  TAKE_ARG(position, m.args.unsigned_number("position"));
  auto removed = (*menu)->remove_at(static_cast<std::size_t>(*position));
  return removed ? menu_handle(m.services.resources, removed) : json::Value(nullptr);
}

Result<json::Value> list_items(const MenuCall& m) {
  TAKE_ARG(menu, menu_of(m));
  json::Value list = json::Value::array();
  for (const auto& child : (*menu)->children()) {
    list.push_back(menu_handle(m.services.resources, child));
  }
  return list;
}

Result<json::Value> get_item(const MenuCall& m) {
  TAKE_ARG(menu, menu_of(m));
  TAKE_ARG(id, m.args.text("id"));
  auto found = (*menu)->find(*id);
  return found ? menu_handle(m.services.resources, found) : json::Value(nullptr);
}

// The window named by `window`, else the calling one; nullptr when there is no such window.
Result<GtkWidget*> popup_anchor(const MenuCall& m) {
  TAKE_ARG(label, m.args.optional_text("window"));
  if (*label && m.services.windows != nullptr) {
    auto it = m.services.windows->find(**label);
    return it == m.services.windows->end() ? nullptr : GTK_WIDGET(it->second.view);
  }
  return m.call.view ? GTK_WIDGET(m.call.view) : nullptr;
}

void detach_from(GtkWidget* anchor, gpointer menu) {
  if (gtk_menu_get_attach_widget(GTK_MENU(menu)) == anchor) gtk_menu_detach(GTK_MENU(menu));
}

// At the pointer, or at `at` ({x, y} in the window's logical pixels).
Result<json::Value> popup(const MenuCall& m) {
  TAKE_ARG(node, node_of(m));
  if ((*node)->kind() != MenuKind::kMenu) return invalid_resource((*node)->rid);
  TAKE_ARG(found, popup_anchor(m));
  GtkWidget* anchor = *found;
  if (anchor == nullptr) return make_error("window not found");
  std::optional<GdkRectangle> at;
  if (m.args.has("at")) {
    TAKE_ARG(point, m.args.object("at", "a position"));
    TAKE_ARG(x, point->number("x"));
    TAKE_ARG(y, point->number("y"));
    // Far outside any screen is as good as at its edge, and stays within an int.
    auto pixel = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    at = GdkRectangle{pixel(*x), pixel(*y), 1, 1};
  }
  GtkMenu* menu = GTK_MENU((*node)->menu_widget());
  if (gtk_menu_get_attach_widget(menu) != anchor) {
    if (gtk_menu_get_attach_widget(menu) != nullptr) gtk_menu_detach(menu);
    gtk_menu_attach_to_widget(menu, anchor, nullptr);
    // A menu the page still holds must not point at a closed window's view.
    g_signal_connect_object(anchor, "destroy", G_CALLBACK(detach_from), menu, GConnectFlags{});
  }
  GdkWindow* gdk = gtk_widget_get_window(anchor);
  if (gdk == nullptr) return make_error("window not found");
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
  GdkRectangle rect = at.value_or(GdkRectangle{0, 0, 1, 1});
  if (!at && pointer != nullptr) {
    gdk_window_get_device_position(gdk, pointer, &rect.x, &rect.y, nullptr);
  }
  // A page call is no input event, but GTK places and grabs a menu for the event that
  // opened it: a press of the pointer on the view stands in for one.
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(gdk));
  press->button.time = GDK_CURRENT_TIME;
  if (pointer != nullptr) gdk_event_set_device(press, pointer);
  gtk_menu_popup_at_rect(menu, gdk, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, press);
  gdk_event_free(press);
  return json::Value(nullptr);
}

// Application, window-list and help menus of other desktops' menu bars; this desktop has no
// such place, so the menu is only checked to exist.
Result<json::Value> no_such_place(const MenuCall& m) {
  TAKE_ARG(menu, menu_of(m));
  return json::Value(nullptr);
}

const std::map<std::string, MenuHandler>& menu_handlers() {
  static const std::map<std::string, MenuHandler> kHandlers = {
      {"new", new_node},
      {"create_default",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(menu, make_default_menu(m.services));
         return (*menu)->handle();
       }},
      {"append", [](const MenuCall& m) { return add_items(m, std::nullopt); }},
      {"prepend", [](const MenuCall& m) { return add_items(m, std::size_t{0}); }},
      {"insert",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(position, m.args.unsigned_number("position"));
         return add_items(m, static_cast<std::size_t>(*position));
       }},
      {"remove", remove_item},
      {"remove_at", remove_at},
      {"items", list_items},
      {"get", get_item},
      {"popup", popup},
      {"set_as_app_menu", no_such_place},
      {"set_as_window_menu", no_such_place},
      {"set_as_help_menu_for_nsapp", no_such_place},
      {"set_as_windows_menu_for_nsapp", no_such_place},
      {"text",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         return json::Value((*item)->text());
       }},
      {"set_text",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         TAKE_ARG(text, m.args.text("text"));
         (*item)->set_text(*text);
         return json::Value(nullptr);
       }},
      {"is_enabled",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         return json::Value((*item)->enabled());
       }},
      {"set_enabled",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         TAKE_ARG(enabled, m.args.boolean("enabled"));
         (*item)->set_enabled(*enabled);
         return json::Value(nullptr);
       }},
      {"is_checked",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         const auto checked = (*item)->checked();
         if (!checked) return invalid_resource((*item)->rid);
         return json::Value(*checked);
       }},
      {"set_checked",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         TAKE_ARG(checked, m.args.boolean("checked"));
         if (!(*item)->checked()) return invalid_resource((*item)->rid);
         (*item)->set_checked(*checked);
         return json::Value(nullptr);
       }},
      {"set_accelerator",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         std::string accelerator;
         if (m.args.has("accelerator")) {
           TAKE_ARG(given, m.args.text("accelerator"));
           accelerator = *given;
         }
         if (Status s = (*item)->set_accelerator(accelerator); !s) return std::move(s).take_error();
         return json::Value(nullptr);
       }},
      {"set_icon",
       [](const MenuCall& m) -> Result<json::Value> {
         TAKE_ARG(item, item_of(m));
         std::shared_ptr<ImageResource> icon;
         if (m.args.has("icon")) {
           TAKE_ARG(found, m.args.resource<ImageResource>(m.services.resources, "icon"));
           icon = std::move(*found);
         }
         (*item)->set_icon(std::move(icon));
         return json::Value(nullptr);
       }},
  };
  return kHandlers;
}

}  // namespace

bool run_menu_command(PluginServices& services, const std::string& command, PluginCall& call) {
  const auto& handlers = menu_handlers();
  auto it = handlers.find(command);
  if (it == handlers.end()) return false;
  const PluginArgs args(call.args, command);
  reply_json(call, it->second(MenuCall{services, call, command, args}));
  return true;
}

}  // namespace gleanary::shell
