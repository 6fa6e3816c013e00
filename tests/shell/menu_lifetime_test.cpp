// Menus and tray icons on real GTK under Xvfb: how many items a tree may hold, that a closed
// menu's widgets are truly gone, and that GTK parts are only ever taken apart on the main
// thread, whichever thread lets go of them last.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtk_on_xvfb.h"
#include "shell/base/main_thread.h"
#include "shell/base/page_limits.h"
#include "shell/bridge/event_hub.h"
#include "shell/resources/menu_resource.h"
#include "shell/resources/tray_icon.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace gleanary::shell {
namespace {

using namespace std::chrono_literals;

// Every widget of a menu: its items, what they hold, and their submenus, all the way down.
void collect_widgets(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) collect_widgets(sub, out);
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) collect_widgets(GTK_WIDGET(c->data), out);
    g_list_free(children);
  }
}

// Notes which thread destroys each widget, and which widgets are finalized.
class WidgetWatch {
 public:
  void watch(GtkWidget* widget) {
    ++watched_;
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* w = static_cast<WidgetWatch*>(self);
                       std::lock_guard lock(w->mutex_);
                       w->destroyed_on_.insert(std::this_thread::get_id());
                       ++w->destroyed_;
                     }),
                     this);
    g_object_weak_ref(G_OBJECT(widget), +[](gpointer self, GObject*) {
      auto* w = static_cast<WidgetWatch*>(self);
      std::lock_guard lock(w->mutex_);
      ++w->finalized_;
    }, this);
  }
  void watch_menu(GtkWidget* menu) {
    std::vector<GtkWidget*> widgets;
    collect_widgets(menu, widgets);
    for (GtkWidget* w : widgets) watch(w);
  }

  int watched() const { return watched_; }
  int destroyed() const {
    std::lock_guard lock(mutex_);
    return destroyed_;
  }
  int finalized() const {
    std::lock_guard lock(mutex_);
    return finalized_;
  }
  std::set<std::thread::id> destroyed_on() const {
    std::lock_guard lock(mutex_);
    return destroyed_on_;
  }

 private:
  mutable std::mutex mutex_;
  int watched_ = 0;
  int destroyed_ = 0;
  int finalized_ = 0;
  std::set<std::thread::id> destroyed_on_;
};

// The popup windows GTK makes for menus, which a new object brought.
std::vector<GtkWidget*> new_toplevels(const std::set<GtkWidget*>& before) {
  std::vector<GtkWidget*> added;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    if (before.count(GTK_WIDGET(w->data)) == 0) added.push_back(GTK_WIDGET(w->data));
  }
  g_list_free(all);
  return added;
}

std::set<GtkWidget*> toplevels() {
  std::set<GtkWidget*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) found.insert(GTK_WIDGET(w->data));
  g_list_free(all);
  return found;
}

// Options of a menu of `submenus` submenus holding `items` items each.
json::Value menu_options(int submenus, int items) {
  json::Value list = json::Value::array();
  for (int s = 0; s < submenus; ++s) {
    json::Value inner = json::Value::array();
    for (int i = 0; i < items; ++i) inner.push_back({{"text", "Item " + std::to_string(i)}});
    list.push_back({{"id", "s" + std::to_string(s)}, {"text", "Sub"}, {"items", std::move(inner)}});
  }
  return {{"items", std::move(list)}};
}

class MenuLifetime : public GtkOnXvfb<MenuLifetime> {
 protected:
  static void SetUpTestSuite() {
    if (!testing::on_path("Xvfb")) return;
    // Tray icons must reach no session bus of the machine.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/gleanary-test-bus", 1);
    GtkOnXvfb::SetUpTestSuite();
    if (gtk_started_) mark_main_thread();
  }

  void SetUp() override {
    if (!testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(gtk_started_);
  }

  // Lets go of `object` on a thread of its own and waits for that thread to end.
  template <typename T>
  static void drop_on_another_thread(std::shared_ptr<T> object) {
    std::thread([held = std::move(object)]() mutable { held.reset(); }).join();
  }

  testing::TempHome home_;
  AppContext context_ = [] {
    AppContext context;
    context.config.product_name = "Gleanary";
    context.config.identifier = "com.gleanary.test";
    return context;
  }();
  FsScope scope_{platform::UserFolders{}};
  EventHub events_;
  std::set<Plugin> plugins_;
  ResourceTable resources_;
  PluginServices services_{context_, scope_, events_, plugins_, resources_};
};

TEST_F(MenuLifetime, AMenuLetGoOfOnAnotherThreadIsTakenApartOnTheMainThreadAndFreed) {
  auto made = make_menu_node(services_, "new", MenuKind::kMenu, menu_options(3, 4));
  ASSERT_TRUE(made) << made.error();
  std::shared_ptr<MenuNode> menu = std::move(*made);
  WidgetWatch watch;
  watch.watch_menu(menu->menu_widget());
  ASSERT_GE(watch.watched(), 3 + 3 * 4);

  // The page closes the menu while a worker still holds it (a look-up racing the close).
  ASSERT_TRUE(resources_.close(menu->rid));
  drop_on_another_thread(std::move(menu));
  EXPECT_EQ(watch.destroyed(), 0) << "widgets were destroyed on the worker";

  ASSERT_TRUE(spin_until([&] { return watch.finalized() == watch.watched(); }))
      << watch.finalized() << " of " << watch.watched() << " widgets were freed";
  EXPECT_EQ(watch.destroyed_on(), std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(MenuLifetime, ATrayIconLetGoOfOnAnotherThreadIsTakenApartOnTheMainThread) {
  const std::set<GtkWidget*> before = toplevels();
  std::shared_ptr<TrayIcon> tray = TrayIcon::make("com.gleanary.test", home_.path() / "tray");
  WidgetWatch watch;
  // The popup window of the empty menu an icon carries without one of the page's.
  for (GtkWidget* popup : new_toplevels(before)) watch.watch(popup);
  ASSERT_GT(watch.watched(), 0);

  drop_on_another_thread(std::move(tray));
  EXPECT_EQ(watch.destroyed(), 0) << "the icon's menu was destroyed on the worker";
  ASSERT_TRUE(spin_until([&] { return watch.destroyed() == watch.watched(); }));
  EXPECT_EQ(watch.destroyed_on(), std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(MenuLifetime, ClosingAMenuFreesTheItemsThePageWasNeverGiven) {
  auto made = make_menu_node(services_, "new", MenuKind::kMenu, menu_options(2, 3));
  ASSERT_TRUE(made) << made.error();
  std::shared_ptr<MenuNode> menu = std::move(*made);
  // The page asks for one submenu's handle; the other it never sees.
  const json::Value kept = menu_handle(resources_, menu->find("s0"));
  std::shared_ptr<MenuNode> other = menu->find("s1");
  WidgetWatch gone;
  gone.watch_menu(other->menu_widget());
  other.reset();
  const ResourceId rid = menu->rid;
  menu.reset();

  ASSERT_TRUE(resources_.close(rid));
  ASSERT_TRUE(spin_until([&] { return gone.finalized() == gone.watched(); }))
      << gone.finalized() << " of " << gone.watched() << " widgets were freed";
  // The handed-out submenu lives on with its items, out of the closed menu.
  auto s0 = resources_.get<MenuNode>(kept["rid"].get<ResourceId>());
  ASSERT_TRUE(s0);
  EXPECT_EQ(s0->children().size(), 3u);
  EXPECT_EQ(s0->level(), 1u);
}

// A tree counts every item below its top menu, a submenu as one, however it grew.
TEST_F(MenuLifetime, ATreeHoldsAtMostTheTotalWhicheverCallAddsTheItems) {
  const std::string refused =
      "a menu and its submenus hold at most " + std::to_string(kMenuTreeItemLimit) + " items";
  // Submenus of 999 items, each 1,000 items with itself: as many as make the total.
  const int submenus = static_cast<int>(kMenuTreeItemLimit / 1000);
  {
    auto past = make_menu_node(services_, "new", MenuKind::kMenu, menu_options(submenus + 1, 999));
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error(), refused);
  }
  auto made = make_menu_node(services_, "new", MenuKind::kMenu, menu_options(submenus, 999));
  ASSERT_TRUE(made) << made.error();
  std::shared_ptr<MenuNode> full = std::move(*made);
  EXPECT_EQ(full->items_below(), kMenuTreeItemLimit);
  std::shared_ptr<MenuNode> last = full->find("s" + std::to_string(submenus - 1));

  auto small = make_menu_node(services_, "new", MenuKind::kSubmenu, menu_options(0, 0));
  ASSERT_TRUE(small) << small.error();
  auto held = make_menu_node(services_, "new", MenuKind::kSubmenu,
                             {{"text", "Held"}, {"items", {{{"text", "a"}}, {{"text", "b"}}}}});
  ASSERT_TRUE(held) << held.error();
  const json::Value held_entry = {{"rid", (*held)->rid}, {"kind", "Submenu"}};

  struct Case {
    const char* what;
    MenuNode& menu;
    json::Value entries;
  };
  const Case cases[] = {
      {"one item into a submenu of the full tree", *last, json::Value::array({{{"text", "x"}}})},
      {"one item into the full tree's top", *full, json::Value::array({{{"text", "x"}}})},
      {"a held submenu of two items into the full tree", *full, json::Value::array({held_entry})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status added = add_menu_items(services_, "append", c.menu, c.entries, 0);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), refused);
    EXPECT_EQ(full->items_below(), kMenuTreeItemLimit);
  }
  // A menu of its own holds as much again.
  Status into_small =
      add_menu_items(services_, "append", **small, json::Value::array({held_entry}), 0);
  EXPECT_TRUE(into_small) << into_small.error();
  EXPECT_EQ((*small)->items_below(), 3u);

  // Taking a submenu out of the tree makes room for as many items.
  ASSERT_TRUE(full->remove_at(static_cast<std::size_t>(submenus - 1)));
  EXPECT_EQ(full->items_below(), kMenuTreeItemLimit - 1000);
  json::Value again = json::Value::array();
  for (int i = 0; i < 999; ++i) again.push_back({{"text", "again"}});
  Status refilled = add_menu_items(services_, "append", *full,
                                   json::Value::array({{{"text", "Sub"}, {"items", again}}}), 0);
  EXPECT_TRUE(refilled) << refilled.error();
  EXPECT_EQ(full->items_below(), kMenuTreeItemLimit);
}

}  // namespace
}  // namespace gleanary::shell
