#pragma once
// Menus and menu items the page holds by number, on GtkMenu and GtkMenuItem. A menu or
// submenu keeps its children alive; a child sits in at most one menu at a time.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "shell/resources/image_resource.h"
#include "shell/base/plugin_call.h"

typedef struct _GtkWidget GtkWidget;

namespace gleanary::shell {

// The page's kind names: "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
enum class MenuKind { kMenu, kMenuItem, kPredefined, kSubmenu, kCheck, kIcon };

std::optional<MenuKind> menu_kind_from(const std::string& name);
const char* menu_kind_name(MenuKind kind);

// What a predefined item does when chosen.
enum class PredefinedAction {
  kNone, kSeparator, kCopy, kCut, kPaste, kSelectAll, kUndo, kRedo, kMinimize, kMaximize,
  kFullscreen, kCloseWindow, kQuit, kAbout
};

class MenuNode : public Resource {
 public:
  // Whichever thread lets go of it last, a node is taken apart on the main thread.
  static std::shared_ptr<MenuNode> make(MenuKind kind, PredefinedAction action,
                                        PluginServices& services);
  ~MenuNode() override;
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;

  MenuKind kind() const { return kind_; }
  bool is_menu() const { return kind_ == MenuKind::kMenu || kind_ == MenuKind::kSubmenu; }
  ResourceId rid = 0;
  std::string id;

  // {rid, kind, id}; the page holds the node by `rid` once it is given this (menu_handle).
  json::Value handle() const;

  // Items (kinds other than Menu).
  std::string text() const;
  void set_text(const std::string& text);
  bool enabled() const;
  void set_enabled(bool enabled);
  std::optional<bool> checked() const;  // nullopt for kinds other than Check
  void set_checked(bool checked);
  // "CmdOrCtrl+Shift+Q" or GTK's "<Control><Shift>q"; empty clears it.
  Status set_accelerator(const std::string& accelerator);
  void set_icon(std::shared_ptr<ImageResource> icon);

  // Menus and submenus. `position` beyond the end appends. Refused past the item limit of a
  // menu or of the whole tree it sits in, or when the menu and its submenus would nest past
  // the depth limit.
  Status insert(std::shared_ptr<MenuNode> child, std::size_t position);
  bool remove(const MenuNode* child);
  std::shared_ptr<MenuNode> remove_at(std::size_t position);
  const std::vector<std::shared_ptr<MenuNode>>& children() const { return children_; }
  // The first item below this node, in menu order, with `id`.
  std::shared_ptr<MenuNode> find(const std::string& id) const;
  // Levels of menus this node spans: 0 for an item, 1 for a menu of items only.
  std::size_t levels() const { return levels_; }
  // This node's level counted from the top menu it sits in (1 when in none).
  std::size_t level() const;
  // Items below this node, those of its submenus included.
  std::size_t items_below() const { return items_below_; }
  // The top menu this node sits in, itself when in none.
  const MenuNode& top() const;

  // The GtkMenu of a menu or submenu (owned by this node).
  GtkWidget* menu_widget() const { return menu_; }

 private:
  MenuNode(MenuKind kind, PredefinedAction action, PluginServices& services);

  static void on_activate(GtkWidget* item, void* self);
  void run_predefined();
  // Takes the children out of this menu, keeping them alive.
  std::vector<std::shared_ptr<MenuNode>> take_children();
  // Recounts the levels of this node and of the menus above it after a change below.
  void recount_levels();

  MenuKind kind_;
  PredefinedAction action_;
  PluginServices& services_;
  GtkWidget* item_ = nullptr;  // every kind but Menu
  GtkWidget* menu_ = nullptr;  // Menu and Submenu
  GtkWidget* label_ = nullptr;
  GtkWidget* image_ = nullptr;
  MenuNode* parent_ = nullptr;
  std::vector<std::shared_ptr<MenuNode>> children_;
  std::size_t levels_ = 0;
  std::size_t items_below_ = 0;
  std::shared_ptr<ImageResource> icon_;
};

// Builds a node, and its items, from the page's options object; the page holds the node, and
// the items once it is given their handles. `kind` is nullopt when the kind is read from which
// options are given. Every limit is checked on the options before anything is made.
Result<std::shared_ptr<MenuNode>> make_menu_node(PluginServices& services,
                                                 const std::string& command,
                                                 std::optional<MenuKind> kind,
                                                 const json::Value& options);

// Puts `entries` into `menu` from `position` on: each {rid, kind} of an existing item, or the
// options of a new one. Entries before a failing one stay added. Every limit is checked on
// the entries before anything is made.
Status add_menu_items(PluginServices& services, const std::string& command, MenuNode& menu,
                      const json::Value& entries, std::size_t position);

// The node's handle for the page, which from then on holds the node by its number.
json::Value menu_handle(ResourceTable& resources, const std::shared_ptr<MenuNode>& node);

// The menu with an application, Edit, View and Window submenu of predefined items.
Result<std::shared_ptr<MenuNode>> make_default_menu(PluginServices& services);

}  // namespace gleanary::shell
