/*
 * Builds GTK menus from the page's JSON options and keeps them as a tree of MenuNode objects,
 * where a parent shares ownership of its children and a child points back without owning. Options
 * are checked against the item and depth limits first, then nodes are made recursively and joined
 * by insert, which checks again. Each node keeps counts of the items and levels below it, so
 * insert and removal must update the ancestors too. A chosen item either acts on the main window
 * or sends its id to the page as an event.
 */
#include "shell/resources/menu_resource.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "shell/base/args.h"
#include "shell/base/main_thread.h"
#include "shell/base/page_limits.h"
#include "shell/bridge/event_hub.h"

namespace gleanary::shell {
namespace {

// The action decides what run_predefined does; the text and accelerator are defaults that the
// page's own options may replace.
struct PredefinedInfo {
  PredefinedAction action;
  const char* text;
  const char* accelerator;
};

// The page's names of predefined items. Those without a meaning on this desktop keep their
// text and do nothing.
const std::map<std::string, PredefinedInfo>& predefined_items() {
  // The map is made once and does not change, so pointers to its entries, as predefined_of
  // returns, stay valid.
  static const std::map<std::string, PredefinedInfo> kItems = {
      {"Separator", {PredefinedAction::kSeparator, "", ""}},
      {"Copy", {PredefinedAction::kCopy, "Copy", "CmdOrCtrl+C"}},
      {"Cut", {PredefinedAction::kCut, "Cut", "CmdOrCtrl+X"}},
      {"Paste", {PredefinedAction::kPaste, "Paste", "CmdOrCtrl+V"}},
      {"SelectAll", {PredefinedAction::kSelectAll, "Select All", "CmdOrCtrl+A"}},
      {"Undo", {PredefinedAction::kUndo, "Undo", "CmdOrCtrl+Z"}},
      {"Redo", {PredefinedAction::kRedo, "Redo", "CmdOrCtrl+Shift+Z"}},
      {"Minimize", {PredefinedAction::kMinimize, "Minimize", ""}},
      {"Maximize", {PredefinedAction::kMaximize, "Maximize", ""}},
      {"Fullscreen", {PredefinedAction::kFullscreen, "Toggle Full Screen", ""}},
      {"CloseWindow", {PredefinedAction::kCloseWindow, "Close Window", "CmdOrCtrl+W"}},
      {"Quit", {PredefinedAction::kQuit, "Quit", "CmdOrCtrl+Q"}},
      {"About", {PredefinedAction::kAbout, "About", ""}},
      {"Hide", {PredefinedAction::kNone, "Hide", ""}},
      {"HideOthers", {PredefinedAction::kNone, "Hide Others", ""}},
      {"ShowAll", {PredefinedAction::kNone, "Show All", ""}},
      {"Services", {PredefinedAction::kNone, "Services", ""}},
      {"BringAllToFront", {PredefinedAction::kNone, "Bring All to Front", ""}},
  };
  return kItems;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Returns 0 for a name it does not know, which parse_accelerator takes as failure. A single
// character is taken as that key, so "F" is the letter, while "F5" goes on to the function key
// test.
guint key_from_name(const std::string& name) {
  if (name.size() == 1) return gdk_unicode_to_keyval(static_cast<unsigned char>(std::tolower(name[0])));
  static const std::map<std::string, const char*> kNames = {
      {"enter", "Return"},   {"return", "Return"},  {"esc", "Escape"},     {"escape", "Escape"},
      {"space", "space"},    {"tab", "Tab"},        {"backspace", "BackSpace"},
      {"delete", "Delete"},  {"up", "Up"},          {"down", "Down"},      {"left", "Left"},
      {"right", "Right"},    {"home", "Home"},      {"end", "End"},        {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"}, {"insert", "Insert"}, {"plus", "plus"},   {"minus", "minus"}};
  const std::string key = lower(name);
  if (auto it = kNames.find(key); it != kNames.end()) return gdk_keyval_from_name(it->second);
  if (key.size() >= 2 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit)) {
    // The name was lowered, so the capital F that GDK expects is put back: "f5" is looked up as
    // "F5". A number GDK has no key for, such as F99, gives VoidSymbol and so 0.
    const guint k = gdk_keyval_from_name(("F" + key.substr(1)).c_str());
    return k == GDK_KEY_VoidSymbol ? 0 : k;
  }
  return 0;
}

// "CmdOrCtrl+Shift+Q" style, or GTK's own "<Control>q".
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* mods) {
  *key = 0;
  *mods = GdkModifierType(0);
  if (text.starts_with("<")) {
    gtk_accelerator_parse(text.c_str(), key, mods);
    return *key != 0;
  }
  // "CmdOrCtrl+Shift+Z" becomes three parts: the first two set the control and shift bits, and the
  // last names the key. Since "+" separates, the plus key has to be written "plus"; a text ending
  // in "+" has an empty last part and is refused.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t plus; (plus = text.find('+', start)) != std::string::npos; start = plus + 1) {
    parts.push_back(text.substr(start, plus - start));
  }
  parts.push_back(text.substr(start));
  int m = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string mod = lower(parts[i]);
    if (mod == "ctrl" || mod == "control" || mod == "cmdorctrl" || mod == "commandorcontrol" ||
        mod == "cmd" || mod == "command") {
      m |= GDK_CONTROL_MASK;
    } else if (mod == "shift") {
      m |= GDK_SHIFT_MASK;
    } else if (mod == "alt" || mod == "option") {
      m |= GDK_MOD1_MASK;
    } else if (mod == "super" || mod == "meta") {
      m |= GDK_SUPER_MASK;
    } else {
      // One unknown modifier refuses the whole text, with key and mods still 0.
      return false;
    }
  }
  *key = key_from_name(parts.back());
  *mods = GdkModifierType(m);
  return *key != 0;
}

std::string tree_limit_text() {
  return fmt::format("a menu and its submenus hold at most {} items", kMenuTreeItemLimit);
}

// The view of the main window, where predefined items act.
ShellWindow main_window(const PluginServices& services) {
  // An empty ShellWindow stands for no main window; run_predefined tests its window before acting.
  if (services.windows == nullptr) return {};
  auto it = services.windows->find(std::string(kMainWindowLabel));
  return it == services.windows->end() ? ShellWindow{} : it->second;
}

}  // namespace

// Names match by exact case, the same spelling menu_kind_name gives back in handles.
std::optional<MenuKind> menu_kind_from(const std::string& name) {
  static const std::map<std::string, MenuKind> kKinds = {
      {"Menu", MenuKind::kMenu},       {"MenuItem", MenuKind::kMenuItem},
      {"Predefined", MenuKind::kPredefined}, {"Submenu", MenuKind::kSubmenu},
      {"Check", MenuKind::kCheck},     {"Icon", MenuKind::kIcon}};
  auto it = kKinds.find(name);
  if (it == kKinds.end()) return std::nullopt;
  return it->second;
}

const char* menu_kind_name(MenuKind kind) {
  switch (kind) {
    case MenuKind::kMenu: return "Menu";
    case MenuKind::kMenuItem: return "MenuItem";
    case MenuKind::kPredefined: return "Predefined";
    case MenuKind::kSubmenu: return "Submenu";
    case MenuKind::kCheck: return "Check";
    case MenuKind::kIcon: return "Icon";
  }
  return "MenuItem";
}

// The destructor destroys GTK widgets, and GTK is to be used from the main thread, so the pointer
// carries its own deleter. std::make_shared could not take one.
std::shared_ptr<MenuNode> MenuNode::make(MenuKind kind, PredefinedAction action,
                                         PluginServices& services) {
  return std::shared_ptr<MenuNode>(new MenuNode(kind, action, services),
                                   delete_on_main<MenuNode>);
}

// A menu has just menu_, a submenu has both menu_ and item_, and the rest have just item_. A
// separator has no label or image, so label_ and image_ are tested wherever they are used. An
// empty menu counts as one level, a plain item as none.
MenuNode::MenuNode(MenuKind kind, PredefinedAction action, PluginServices& services)
    : kind_(kind), action_(action), services_(services) {
  if (kind_ == MenuKind::kMenu || kind_ == MenuKind::kSubmenu) {
    menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    levels_ = 1;
  }
  if (kind_ == MenuKind::kMenu) return;
  if (action_ == PredefinedAction::kSeparator) {
    item_ = gtk_separator_menu_item_new();
  } else {
    item_ = kind_ == MenuKind::kCheck ? gtk_check_menu_item_new() : gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    image_ = gtk_image_new();
    label_ = gtk_accel_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label_), 0.0f);
    gtk_widget_set_hexpand(label_, TRUE);
    gtk_box_pack_start(GTK_BOX(box), image_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item_), box);
  }
  // Sinking the floating reference makes the node an owner of the widget. The item then outlives
  // its removal from a menu, which drops the menu's reference, and can be put into another.
  g_object_ref_sink(item_);
  gtk_widget_show_all(item_);
  // Must follow show_all, which would show the empty image too; set_icon shows it once there is a
  // picture.
  if (image_) gtk_widget_hide(image_);
  if (menu_) gtk_menu_item_set_submenu(GTK_MENU_ITEM(item_), menu_);
  g_signal_connect(item_, "activate", G_CALLBACK(on_activate), this);
}

MenuNode::~MenuNode() {
  if (items_below_ >= kMenuItemLimit) release_memory_when_idle();
  // Children nobody else holds would die inside one another, one call deeper per level:
  // they are taken apart here one after another instead.
  std::vector<std::shared_ptr<MenuNode>> orphans = take_children();
  while (!orphans.empty()) {
    std::shared_ptr<MenuNode> last = std::move(orphans.back());
    orphans.pop_back();
    // A count of 1 means `last` is the sole holder and the node dies at the end of this pass. Its
    // children are moved to the list first, so its own destructor finds none. A node held
    // elsewhere keeps its children.
    if (last.use_count() == 1) {
      for (auto& child : last->take_children()) orphans.push_back(std::move(child));
    }
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  if (item_) {
    // The signal carries a bare pointer to this node, so it is cut before the widget goes.
    g_signal_handlers_disconnect_by_data(item_, this);
    gtk_widget_destroy(item_);
    g_object_unref(item_);
  }
}

// The top counts as 1, so a submenu directly in a menu is at level 2.
std::size_t MenuNode::level() const {
  std::size_t level = 0;
  for (const MenuNode* up = this; up != nullptr; up = up->parent_) ++level;
  return level;
}

const MenuNode& MenuNode::top() const {
  const MenuNode* node = this;
  while (node->parent_ != nullptr) node = node->parent_;
  return *node;
}

// Each child loses its parent and leaves the GTK menu, free to be inserted elsewhere. Ancestors'
// counts and levels_ are not updated, which suits the destructor, where the node is about to die.
std::vector<std::shared_ptr<MenuNode>> MenuNode::take_children() {
  std::vector<std::shared_ptr<MenuNode>> taken = std::move(children_);
  children_.clear();
  items_below_ = 0;
  for (const auto& child : taken) {
    gtk_container_remove(GTK_CONTAINER(menu_), child->item_);
    child->parent_ = nullptr;
  }
  return taken;
}

void MenuNode::recount_levels() {
  // With a menu of levels 3, 2, 1 nested in one another, removing the innermost makes the middle
  // one 1 and the top 2. The walk stops at the first node whose value stays the same, since
  // nothing above it can change then.
  for (MenuNode* node = this; node != nullptr; node = node->parent_) {
    std::size_t below = 0;
    for (const auto& child : node->children_) below = std::max(below, child->levels_);
    const std::size_t levels = node->is_menu() ? below + 1 : 0;
    if (levels == node->levels_) break;
    node->levels_ = levels;
  }
}

json::Value MenuNode::handle() const {
  return json::Value{{"rid", rid}, {"kind", menu_kind_name(kind_)}, {"id", id}};
}

std::string MenuNode::text() const {
  return label_ ? gtk_label_get_text(GTK_LABEL(label_)) : "";
}

void MenuNode::set_text(const std::string& text) {
  if (label_) gtk_label_set_text(GTK_LABEL(label_), text.c_str());
}

bool MenuNode::enabled() const {
  // A menu of its own has no item widget, so its state lives on menu_; a submenu uses the item
  // that opens it.
  GtkWidget* w = item_ ? item_ : menu_;
  return gtk_widget_get_sensitive(w) != FALSE;
}

void MenuNode::set_enabled(bool enabled) { gtk_widget_set_sensitive(item_ ? item_ : menu_, enabled); }

std::optional<bool> MenuNode::checked() const {
  // Nothing, rather than false, tells a caller that this kind has no check mark.
  if (kind_ != MenuKind::kCheck) return std::nullopt;
  return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item_)) != FALSE;
}

void MenuNode::set_checked(bool checked) {
  if (kind_ == MenuKind::kCheck) {
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item_), checked);
  }
}

// Parsing fills local values, so a refused text leaves the shown accelerator as it was. An empty
// text skips parsing and sets key 0, which clears it. A separator accepts any text and ignores it.
Status MenuNode::set_accelerator(const std::string& accelerator) {
  if (!label_) return {};
  guint key = 0;
  GdkModifierType mods{};
  if (!accelerator.empty() && !parse_accelerator(accelerator, &key, &mods)) {
    return make_error(fmt::format("invalid accelerator: {}", accelerator));
  }
  // Shown beside the text; the page handles its own key presses.
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label_), key, mods);
  return {};
}

void MenuNode::set_icon(std::shared_ptr<ImageResource> icon) {
  if (!image_) return;
  // The node keeps the full image alive, while GTK shows a 16 by 16 copy of it. The image widget
  // takes its own reference to the copy, so ours is dropped after it is set.
  icon_ = std::move(icon);
  if (icon_) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon_->pixbuf(), 16, 16, GDK_INTERP_BILINEAR);
    gtk_image_set_from_pixbuf(GTK_IMAGE(image_), scaled);
    g_object_unref(scaled);
    gtk_widget_show(image_);
  } else {
    gtk_image_clear(GTK_IMAGE(image_));
    gtk_widget_hide(image_);
  }
}

// Every check comes before the first change, so a refusal leaves both trees as they were. On
// success the GTK menu and children_ hold the same items in the same order.
Status MenuNode::insert(std::shared_ptr<MenuNode> child, std::size_t position) {
  if (!is_menu()) return make_error("only a menu or submenu holds items");
  if (child->kind_ == MenuKind::kMenu) {
    return make_error("a menu cannot be an item of another menu; use a submenu");
  }
  if (child->parent_ != nullptr) return make_error(fmt::format("menu item {} is already in a menu", child->id));
  if (children_.size() >= kMenuItemLimit) {
    return make_error(fmt::format("a menu holds at most {} items", kMenuItemLimit));
  }
  // The limit is for the whole tree, so the count is taken at the top. A submenu with 3 items
  // brings 4, itself included: a tree of 10 becomes 14.
  if (top().items_below_ + child->items_below_ + 1 > kMenuTreeItemLimit) {
    return make_error(tree_limit_text());
  }
  // This menu's level counted from the top; the depth limit keeps this walk short.
  std::size_t level = 1;
  for (const MenuNode* up = this; up != nullptr; up = up->parent_, ++level) {
    // Finding the child among this menu and its ancestors means the insertion would close a loop,
    // and every walk along parent_ would then run forever.
    if (up == child.get()) return make_error("a submenu cannot be placed inside itself");
  }
  // The loop leaves level one too high, hence the minus 1. A submenu holding an empty submenu has
  // 2 levels, so placed in a top menu it gives 2 - 1 + 2 = 3.
  if (level - 1 + child->levels_ > kMenuDepthLimit) {
    return make_error(fmt::format("menus nest at most {} levels deep", kMenuDepthLimit));
  }
  // A position past the end means append.
  position = std::min(position, children_.size());
  gtk_menu_shell_insert(GTK_MENU_SHELL(menu_), child->item_, static_cast<gint>(position));
  child->parent_ = this;
  // Read now because child is moved from below and is empty after that; the item counts are added
  // before the move for the same reason.
  std::size_t levels = child->levels_ + 1;
  for (MenuNode* node = this; node != nullptr; node = node->parent_) {
    node->items_below_ += child->items_below_ + 1;
  }
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
  // Each ancestor needs one level more than the node below it. The walk ends at one already that
  // deep, because those above it are deep enough as well.
  for (MenuNode* node = this; node != nullptr && node->levels_ < levels;
       node = node->parent_, ++levels) {
    node->levels_ = levels;
  }
  return {};
}

bool MenuNode::remove(const MenuNode* child) {
  // Looks at direct children alone, not into submenus, and compares the node itself rather than
  // its id.
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return false;
  remove_at(static_cast<std::size_t>(it - children_.begin()));
  return true;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
  if (position >= children_.size()) return nullptr;
  // This copy keeps the child alive after it leaves children_, which may have been its last owner,
  // and is then returned.
  std::shared_ptr<MenuNode> child = children_[position];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
  gtk_container_remove(GTK_CONTAINER(menu_), child->item_);
  child->parent_ = nullptr;
  for (MenuNode* node = this; node != nullptr; node = node->parent_) {
    node->items_below_ -= child->items_below_ + 1;
  }
  // Must run after the child has left children_, or its levels would still be counted.
  recount_levels();
  return child;
}

// The node the search starts from is not compared itself. When several items share an id, the
// first in reading order is returned.
std::shared_ptr<MenuNode> MenuNode::find(const std::string& wanted) const {
  // Depth first, each item before the items of its submenu, without a call per level.
  std::vector<std::pair<const MenuNode*, std::size_t>> open{{this, 0}};
  while (!open.empty()) {
    auto& [node, next] = open.back();
    if (next == node->children_.size()) {
      open.pop_back();
      continue;
    }
    const std::shared_ptr<MenuNode>& child = node->children_[next++];
    if (child->id == wanted) return child;
    // This may move the stack in memory and leave `node` and `next` dangling, so it is the last
    // step of the pass.
    if (!child->children_.empty()) open.emplace_back(child.get(), 0);
  }
  return nullptr;
}

void MenuNode::on_activate(GtkWidget*, void* self) {
  auto* node = static_cast<MenuNode*>(self);
  if (node->kind_ == MenuKind::kSubmenu) return;  // opening a submenu chooses nothing
  if (node->kind_ == MenuKind::kPredefined) {
    node->run_predefined();
    return;
  }
  // The payload is the id written as JSON, so an id of open is sent with its quotes.
  node->services_.events.emit("menu-event", json::Value(node->id).dump());
}

void MenuNode::run_predefined() {
  const ShellWindow w = main_window(services_);
  if (w.window == nullptr) return;
  auto edit = [&w](const char* command) {
    webkit_web_view_execute_editing_command(w.view, command);
  };
  switch (action_) {
    case PredefinedAction::kCopy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case PredefinedAction::kCut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case PredefinedAction::kPaste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case PredefinedAction::kSelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case PredefinedAction::kUndo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case PredefinedAction::kRedo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case PredefinedAction::kMinimize: gtk_window_iconify(w.window); break;
    case PredefinedAction::kMaximize:
      // The same item toggles: it restores a maximized window and maximizes any other.
      if (gtk_window_is_maximized(w.window)) {
        gtk_window_unmaximize(w.window);
      } else {
        gtk_window_maximize(w.window);
      }
      break;
    case PredefinedAction::kFullscreen: {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
      // A window not yet realized has no GdkWindow and counts as not full screen.
      const bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
      full ? gtk_window_unfullscreen(w.window) : gtk_window_fullscreen(w.window);
      break;
    }
    case PredefinedAction::kCloseWindow:
    case PredefinedAction::kQuit:
      // The application ends with its main window, through the usual close.
      gtk_window_close(w.window);
      break;
    case PredefinedAction::kAbout:
      gtk_show_about_dialog(w.window, "program-name",
                            services_.context.config.product_name.c_str(), "version",
                            services_.context.config.version.c_str(), nullptr);
      break;
    case PredefinedAction::kNone:
    case PredefinedAction::kSeparator:
      break;
  }
}

namespace {

// The order decides when several keys are present: options with both `items` and `icon` make a
// submenu that has an icon.
MenuKind kind_from_options(const json::Value& options) {
  if (options.contains("item")) return MenuKind::kPredefined;
  if (options.contains("items")) return MenuKind::kSubmenu;
  if (options.contains("checked")) return MenuKind::kCheck;
  if (options.contains("icon")) return MenuKind::kIcon;
  return MenuKind::kMenuItem;
}

// The predefined item an `item` option names: "Copy", or {"About": {...}}.
Result<const PredefinedInfo*> predefined_of(const PluginArgs& args) {
  TAKE_ARG(found_item, args.value("item"));
  const json::Value& item = **found_item;
  std::string name;
  if (item.is_string()) {
    name = item.get<std::string>();
  } else if (item.is_object() && item.size() == 1) {
    // The single key is the name and its value is not read, so {"About": {...}} gives "About". An
    // object with several keys would be ambiguous and is refused.
    name = item.begin().key();
  } else {
    return args.wrong_type("item", "a predefined item name");
  }
  auto found = predefined_items().find(name);
  if (found == predefined_items().end()) {
    return make_error(fmt::format("unknown predefined menu item: {}", name));
  }
  return &found->second;
}

Status apply_item_options(PluginServices& services, MenuNode& node, const PluginArgs& args,
                          const PredefinedInfo* predefined) {
  // Defaults go first so that the page's options below override them: "Copy" given a text of its
  // own still shows Ctrl+C. The first option that fails ends the work, with the earlier ones
  // already applied.
  if (predefined) {
    node.set_text(predefined->action == PredefinedAction::kAbout
                      ? "About " + services.context.config.product_name
                      : predefined->text);
    if (Status s = node.set_accelerator(predefined->accelerator); !s) return s;
  }
  if (args.has("text")) {
    TAKE_ARG(text, args.text("text"));
    node.set_text(*text);
  }
  if (args.has("enabled")) {
    TAKE_ARG(enabled, args.boolean("enabled"));
    node.set_enabled(*enabled);
  }
  if (args.has("checked")) {
    TAKE_ARG(checked, args.boolean("checked"));
    node.set_checked(*checked);
  }
  if (args.has("accelerator")) {
    TAKE_ARG(accelerator, args.text("accelerator"));
    if (Status s = node.set_accelerator(*accelerator); !s) return s;
  }
  if (args.has("icon")) {
    TAKE_ARG(icon, args.resource<ImageResource>(services.resources, "icon"));
    node.set_icon(std::move(*icon));
  }
  return {};
}

Status check_menu_limits(std::size_t adding, std::size_t holding, std::size_t level) {
  // Reaching a limit exactly is allowed; just going past it is refused.
  if (holding + adding > kMenuItemLimit) {
    return make_error(fmt::format("a menu holds at most {} items", kMenuItemLimit));
  }
  if (level > kMenuDepthLimit) {
    return make_error(fmt::format("menus nest at most {} levels deep", kMenuDepthLimit));
  }
  return {};
}

// Checks what `entries` would add to a menu at `level` holding `holding` items, in a tree of
// `in_tree` items, against every limit, walking the options of new submenus, so a call past
// them is refused before GTK makes anything. Entries of a kind that fails when read are left
// for the reading to refuse.
Status check_new_items(const ResourceTable& resources, const json::Value& entries,
                       std::size_t holding, std::size_t level, std::size_t in_tree) {
  // One menu still to be checked: its new entries, the items it already has, and its level. The
  // pointer leads into the caller's JSON, so nothing is copied.
  struct List {
    const json::Value* entries;
    std::size_t holding;
    std::size_t level;
  };
  // Pending lists are kept here rather than in recursive calls. For one item and a submenu of two,
  // the first list brings the total to 2 and queues the submenu one level down, where it reaches
  // 4.
  std::vector<List> open{{&entries, holding, level}};
  std::size_t total = in_tree;
  while (!open.empty()) {
    const List list = open.back();
    open.pop_back();
    if (Status fits = check_menu_limits(list.entries->size(), list.holding, list.level); !fits) {
      return fits;
    }
    for (const json::Value& entry : *list.entries) {
      if (++total > kMenuTreeItemLimit) return make_error(tree_limit_text());
      if (!entry.is_object()) continue;
      if (auto rid = entry.find("rid"); rid != entry.end()) {
        // The number is converted once it is known to fit 32 bits; a larger one would be cut down
        // to some other node's number.
        if (rid->is_number_unsigned() && rid->get<std::uint64_t>() <= UINT32_MAX) {
          auto node = resources.get<MenuNode>(rid->get<ResourceId>());
          // The entry itself was counted above, so just what lies below it is added. How deep an
          // existing submenu goes is left for insert to check.
          if (node) total += node->items_below();
        }
        if (total > kMenuTreeItemLimit) return make_error(tree_limit_text());
        continue;
      }
      if (kind_from_options(entry) != MenuKind::kSubmenu) continue;
      if (auto items = entry.find("items"); items != entry.end() && items->is_array()) {
        // A new submenu starts with no items of its own, one level below the list that names it.
        open.push_back({&*items, 0, list.level + 1});
      }
    }
  }
  return {};
}

Result<std::shared_ptr<MenuNode>> build_node(PluginServices& services, const std::string& command,
                                             std::optional<MenuKind> kind,
                                             const json::Value& options, std::size_t level);

// One entry of an item list, made at `level`: {rid, kind} of an existing item, or the
// options of a new one.
Result<std::shared_ptr<MenuNode>> build_entry(PluginServices& services, const std::string& command,
                                              const json::Value& entry, std::size_t level) {
  if (!entry.is_object()) {
    return wrong_type(command, "items", "a menu item");
  }
  // An entry without a rid gives no kind either, so its option keys decide.
  if (!entry.contains("rid")) return build_node(services, command, std::nullopt, entry, level);
  const PluginArgs args(entry, command);
  // The existing node may still sit in another menu; insert refuses it then.
  return args.resource<MenuNode>(services.resources, "rid");
}

// The node at `level` (1 for a menu of its own) with its items; the limits are checked
// already. Only its number is taken: the table holds it once the page is given it.
Result<std::shared_ptr<MenuNode>> build_node(PluginServices& services, const std::string& command,
                                             std::optional<MenuKind> kind,
                                             const json::Value& options_in, std::size_t level) {
  static const json::Value kNoOptions = json::Value::object();
  const json::Value& options = options_in.is_object() ? options_in : kNoOptions;
  const PluginArgs args(options, command);
  // A kind the caller names wins over what the option keys suggest.
  const MenuKind k = kind.value_or(kind_from_options(options));
  const PredefinedInfo* predefined = nullptr;
  if (k == MenuKind::kPredefined) {
    TAKE_ARG(found, predefined_of(args));
    predefined = *found;
  }
  auto node = MenuNode::make(k, predefined ? predefined->action : PredefinedAction::kNone,
                             services);
  if (args.has("id")) {
    TAKE_ARG(id, args.text("id"));
    node->id = *id;
  }
  // A menu of its own has no item widget, so text, icon and the like do not apply to it.
  if (k != MenuKind::kMenu) {
    if (Status s = apply_item_options(services, *node, args, predefined); !s) return std::move(s).take_error();
  }
  if (node->is_menu() && args.has("items")) {
    const json::Value& items = **args.value("items");
    if (!items.is_array()) return args.wrong_type("items", "a sequence");
    // New items made here die with the node when a later one fails; the page never saw them.
    for (const json::Value& entry : items) {
      TAKE_ARG(child, build_entry(services, command, entry, level + 1));
      // Appending each child keeps the order of the list. If a later entry fails, existing items
      // placed here are taken out again when this node is destroyed, and can be used afresh.
      Status inserted = node->insert(*child, node->children().size());
      if (!inserted) return std::move(inserted).take_error();
    }
  }
  node->rid = services.resources.reserve();
  // An item the page gave no id goes by its number, so number 7 gets the id "7" and its event can
  // still be told apart.
  if (node->id.empty()) node->id = std::to_string(node->rid);
  return node;
}

}  // namespace

Result<std::shared_ptr<MenuNode>> make_menu_node(PluginServices& services,
                                                 const std::string& command,
                                                 std::optional<MenuKind> kind,
                                                 const json::Value& options) {
  if (options.is_object()) {
    const MenuKind k = kind.value_or(kind_from_options(options));
    auto items = options.find("items");
    const bool menu = k == MenuKind::kMenu || k == MenuKind::kSubmenu;
    // Anything but an array is left for build_node, which refuses it with an error about its type.
    if (menu && items != options.end() && items->is_array()) {
      if (Status fits = check_new_items(services.resources, *items, 0, 1, 0); !fits) {
        // What was sent may have been large, and is let go of once this call is answered.
        release_memory_when_idle();
        return std::move(fits).take_error();
      }
    }
  }
  TAKE_ARG(node, build_node(services, command, kind, options, 1));
  // Just the top node enters the table here. Its children live through their parent and are added
  // by menu_handle when the page is given them.
  services.resources.hold((*node)->rid, *node);
  return node;
}

Status add_menu_items(PluginServices& services, const std::string& command, MenuNode& menu,
                      const json::Value& entries, std::size_t position) {
  const std::size_t level = menu.level();
  // Counts from this menu's own size and level but from the item total of the whole tree, because
  // its limit covers every menu under the same top.
  if (Status fits = check_new_items(services.resources, entries, menu.children().size(), level,
                                    menu.top().items_below());
      !fits) {
    release_memory_when_idle();
    return fits;
  }
  for (const json::Value& entry : entries) {
    TAKE_ARG(child, build_entry(services, command, entry, level + 1));
    // Entries land side by side: three from position 2 go to 2, 3 and 4. A position past the end
    // is clamped each time, so they are appended in order. If one fails, those before it stay in
    // the menu.
    if (Status s = menu.insert(*child, position++); !s) return s;
  }
  return {};
}

json::Value menu_handle(ResourceTable& resources, const std::shared_ptr<MenuNode>& node) {
  // Nodes made for an item list have a number reserved but are not yet in the table, so this must
  // happen before the page gets a handle it can use.
  resources.hold(node->rid, node);
  return node->handle();
}

Result<std::shared_ptr<MenuNode>> make_default_menu(PluginServices& services) {
  const std::string app = services.context.config.product_name;
  const json::Value sep = {{"item", "Separator"}};
  auto pre = [](const char* name) { return json::Value{{"item", name}}; };
  // The default menu is written as page-style options, so it passes through the same checks and
  // building as any other. Its first submenu carries the product's name.
  const json::Value options = {
      {"items",
       {{{"text", app}, {"items", {pre("About"), sep, pre("Quit")}}},
        {{"text", "Edit"},
         {"items", {pre("Undo"), pre("Redo"), sep, pre("Cut"), pre("Copy"), pre("Paste"),
                    pre("SelectAll")}}},
        {{"text", "View"}, {"items", {pre("Fullscreen")}}},
        {{"text", "Window"}, {"items", {pre("Minimize"), pre("Maximize"), sep, pre("CloseWindow")}}}}}};
  return make_menu_node(services, "create_default", MenuKind::kMenu, options);
}

}  // namespace gleanary::shell
