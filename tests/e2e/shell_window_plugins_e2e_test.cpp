// The window, web-view, image, menu and tray commands, called from the page in the real
// window through the bridge.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/page_fixture.h"
#include "support/child_process.h"

namespace gleanary::e2e {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Starts the application in its own set-up, so the tests can call commands at once. The altered
// bus address has to be in place before that start, because a child process takes over the
// environment as it is then.
class WindowPluginsE2E : public PageE2E {
 protected:
  bool with_current_driver() const override { return false; }

  void SetUp() override {
    PageE2E::SetUp();
    // Returning from the base set-up does not end this one, so a skip or failure there has to be
    // checked before the application is launched.
    if (IsSkipped() || HasFatalFailure()) return;
    // No session bus, so no tray host, whatever desktop runs the tests.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_bus_ = bus;
    // The address names a socket in the test's own home that nothing listens on, so a connection
    // to the session bus fails.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home_.path() / "no-bus").string()).c_str(), 1);
    launch_app();
  }

  void TearDown() override {
    PageE2E::TearDown();
    if (saved_bus_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

  // A PNG the page's canvas draws: `w`×`h` pixels of one colour, as a list of bytes.
  Value png_bytes(int w, int h, const std::string& colour) {
    // The script is asynchronous because toBlob delivers through a callback. Array.from turns the
    // bytes into plain numbers that can be passed back as JSON. The colour lands between single
    // quotes, so it must not contain one.
    std::ostringstream js;
    js << "(async () => { const c = document.createElement('canvas'); c.width = " << w
       << "; c.height = " << h << "; const g = c.getContext('2d'); g.fillStyle = '" << colour
       << "'; g.fillRect(0, 0, " << w << ", " << h
       << "); const b = await new Promise((r) => c.toBlob(r, 'image/png'));"
          " return Array.from(new Uint8Array(await b.arrayBuffer())); })()";
    Value got = driver_.run_async(js.str());
    EXPECT_TRUE(got.contains("ok")) << got.dump();
    // A failed script yields an empty list after the failed expectation, so the caller goes on
    // without an exception here.
    return got.value("ok", Value::array());
  }

  // A copy, since the pointer from getenv may go stale after setenv. Being optional, it keeps a
  // variable that was unset apart from one that was empty.
  std::optional<std::string> saved_bus_;
};

TEST_F(WindowPluginsE2E, MonitorsComeInPhysicalPixelsWithTheirWorkArea) {
  // Xvfb's one screen, 1280x1024 at scale 1.
  const Value monitors = native_ok("plugin:window|available_monitors");
  ASSERT_EQ(monitors.size(), 1u) << monitors;
  const Value& m = monitors[0];
  EXPECT_EQ(m["size"]["width"], 1280);
  EXPECT_EQ(m["size"]["height"], 1024);
  EXPECT_EQ(m["position"]["x"], 0);
  EXPECT_EQ(m["position"]["y"], 0);
  EXPECT_EQ(m["scaleFactor"], 1.0);
  // Nothing reserves an edge of this screen, so the work area is as large as the screen itself.
  EXPECT_EQ(m["workArea"]["size"], m["size"]);
  EXPECT_TRUE(m.contains("name"));
  EXPECT_EQ(native_ok("plugin:window|current_monitor"), m);
  // The last pixel of the screen, at 1279 and 1023, still belongs to the monitor; x = 1280 is the
  // first column outside and gives null.
  EXPECT_EQ(native_ok("plugin:window|monitor_from_point", {{"x", 1279}, {"y", 1023}}), m);
  EXPECT_EQ(native_ok("plugin:window|monitor_from_point", {{"x", 1280}, {"y", 0}}), nullptr);

  // The window, centred on it, lies inside it.
  const Value at = native_ok("plugin:window|inner_position");
  // Centring a 1280 by 800 window gives x = 0 and y = 224 / 2 = 112.
  EXPECT_EQ(at["x"], (1280 - 1280) / 2);
  EXPECT_EQ(at["y"], (1024 - 800) / 2);
}

TEST_F(WindowPluginsE2E, ImagesKeepTheirPixelsAndRefuseWhatCannotBeAnImage) {
  // The sides differ, so an exchange of width and height would show in the size.
  const Value png = png_bytes(3, 2, "rgb(0, 0, 255)");
  const Value decoded = native_ok("plugin:image|from_bytes", {{"bytes", png}});
  EXPECT_EQ(native_ok("plugin:image|size", {{"rid", decoded}})["width"], 3);
  const Value pixels = native_ok("plugin:image|rgba", {{"rid", decoded}});
  // Four bytes for each of the six pixels, 24 in all.
  ASSERT_EQ(pixels.size(), 3u * 2 * 4);
  // The first pixel comes in the order red, green, blue, alpha: full blue and opaque.
  EXPECT_EQ(Value(std::vector<Value>(pixels.begin(), pixels.begin() + 4)),
            Value::array({0, 0, 255, 255}));

  // The same file read from the user's Documents; the file scope decides as for `fs`.
  std::string bytes;
  // Values above 127 do not fit a signed char, but the cast keeps their bit pattern, so the byte
  // written to the file is the right one.
  for (const Value& b : png) bytes.push_back(static_cast<char>(b.get<int>()));
  const fs::path docs = home_.path() / "Documents";
  fs::create_directories(docs / "sub");
  // The unnamed stream closes at the end of the statement, so the file is complete before a
  // command reads it.
  std::ofstream(docs / "blue.png", std::ios::binary) << bytes;
  std::ofstream(docs / "sub/blue.png", std::ios::binary) << bytes;
  std::ofstream(docs / "notes.txt") << "not an image";
  const Value read = native_ok("plugin:image|from_path", {{"path", (docs / "blue.png").string()}});
  EXPECT_EQ(native_ok("plugin:image|rgba", {{"rid", read}}), pixels);

  // Holds the same bytes as the picture that was read above, so its refusal can come from the
  // folder alone: Documents is in scope, a folder below it is not.
  const std::string deep = (docs / "sub/blue.png").string();
  struct Refused {
    std::string command;
    Value args;
    // Just the beginning is compared, because some messages go on with details, such as the
    // decoder's reason or a resource number.
    std::string error_start;
  };
  // Several cases lie right beside a limit: 256 is one more than a byte holds, a 1x1 image needs 4
  // bytes and gets 3, and 0x0 is refused although its empty pixel list would match its size.
  const std::vector<Refused> refused = {
      {"plugin:image|from_path", {{"path", deep}}, "forbidden path: " + deep},
      {"plugin:image|from_path", {{"path", (docs / "notes.txt").string()}},
       "failed to read image at path: " + (docs / "notes.txt").string()},
      {"plugin:image|from_bytes", {{"bytes", Value::array({1, 2, 3})}}, "failed to decode image: "},
      {"plugin:image|from_bytes", {{"bytes", Value::array({1, 256})}},
       "invalid args `bytes` for command `from_bytes`: invalid type: expected a sequence of bytes"},
      {"plugin:image|new", {{"rgba", Value::array({1, 2, 3})}, {"width", 1}, {"height", 1}},
       "invalid image: 1x1 pixels need 4 rgba bytes, got 3"},
      {"plugin:image|new", {{"rgba", Value::array()}, {"width", 0}, {"height", 0}},
       "invalid image size 0x0"},
      {"plugin:image|new", {{"rgba", Value::array()}, {"width", 1}},
       "command new missing required key height"},
      {"plugin:image|size", {{"rid", 999999}}, "resource id 999999 is invalid"},
      // A menu is no image.
      {"plugin:image|rgba",
       {{"rid", native_ok("plugin:menu|new", {{"kind", "Menu"}})["rid"]}}, "resource id "},
  };
  for (const Refused& r : refused) {
    const Value answer = native(r.command, r.args);
    // A command that succeeds has no err, so the empty default is compared; it does not start with
    // the expected text, and the case fails as it should.
    EXPECT_TRUE(answer.value("err", "").starts_with(r.error_start))
        << r.command << " " << r.args.dump() << ": " << answer.dump();
  }
}

TEST_F(WindowPluginsE2E, MenusHoldEachItemOnceAndBuildNestedItemsFromOptions) {
  // The keys of an entry decide what is built: items makes a submenu, checked makes a check item
  // even when it is false, and item makes a predefined one.
  const Value built = native_ok("plugin:menu|new", Value::parse(R"({"kind": "Menu", "options": {
    "items": [{"id": "file", "text": "File", "items": [{"id": "quit", "item": "Quit"}]},
              {"id": "pin", "text": "Pin", "checked": false}]}})"));
  ASSERT_TRUE(built.is_object()) << built;
  const Value menu = {{"rid", built["rid"]}, {"kind", "Menu"}};
  const Value top = native_ok("plugin:menu|items", menu);
  ASSERT_EQ(top.size(), 2u) << top;
  EXPECT_EQ(top[0]["kind"], "Submenu");
  EXPECT_EQ(top[1]["kind"], "Check");
  // The lookup starts at the menu but finds quit inside the File submenu, so it reaches nested
  // items.
  const Value quit = native_ok("plugin:menu|get", {{"rid", built["rid"]}, {"id", "quit"}});
  EXPECT_EQ(quit["kind"], "Predefined") << quit;
  EXPECT_EQ(native_ok("plugin:menu|text", quit), "Quit");

  const Value other = native_ok("plugin:menu|new", {{"kind", "Menu"}});
  // A handle is a resource number with its kind, the same shape in which the commands return
  // items, so it can be passed as the item to append.
  const Value submenu = {{"rid", top[0]["rid"]}, {"kind", "Submenu"}};
  struct Refused {
    std::string command;
    Value args;
    std::string error;
  };
  // The first three break the rules of containment: pin still sits in the first menu, a whole menu
  // is no item, and File already has a parent. The others use a wrong kind of item, key name,
  // predefined name or menu.
  const std::vector<Refused> refused = {
      {"plugin:menu|append", {{"rid", other["rid"]}, {"items", top[1]}},
       "menu item pin is already in a menu"},
      {"plugin:menu|append", {{"rid", other["rid"]}, {"items", menu}},
       "a menu cannot be an item of another menu; use a submenu"},
      {"plugin:menu|append", {{"rid", top[0]["rid"]}, {"items", submenu}},
       "menu item file is already in a menu"},
      {"plugin:menu|set_checked", {{"rid", quit["rid"]}, {"checked", true}},
       "resource id " + quit["rid"].dump() + " is invalid"},
      {"plugin:menu|set_accelerator", {{"rid", quit["rid"]}, {"accelerator", "Ctrl+Nope+Q"}},
       "invalid accelerator: Ctrl+Nope+Q"},
      {"plugin:menu|new", {{"kind", "Predefined"}, {"options", {{"item", "Teleport"}}}},
       "unknown predefined menu item: Teleport"},
      {"plugin:menu|remove", {{"rid", other["rid"]}, {"item", quit}}, "the item is not in this menu"},
  };
  for (const Refused& r : refused) {
    // The placeholder marks a command that succeeded where it should have been refused, so the
    // failure output shows the difference from an empty error.
    EXPECT_EQ(native(r.command, r.args).value("err", "<answered>"), r.error)
        << r.command << " " << r.args.dump();
  }

  // Taken out of its menu, an item can go into another one.
  native_ok("plugin:menu|remove", {{"rid", built["rid"]}, {"item", top[1]}});
  // The same handle was refused above while it still had a parent; the removal is what makes this
  // append possible.
  native_ok("plugin:menu|append", {{"rid", other["rid"]}, {"items", top[1]}});
  EXPECT_EQ(native_ok("plugin:menu|items", {{"rid", other["rid"]}}).size(), 1u);
}

TEST_F(WindowPluginsE2E, TrayIconsWithoutATrayHostAreKeptAndLoggedOnce) {
  // Icon files may go only to the application's own runtime or cache folder.
  const fs::path cache = home_.path() / ".cache/com.gleanary.app";
  // Lies inside the cache folder and does not have to exist beforehand, as the command creates it.
  const fs::path folder = cache / "icons";
  const Value first = native_ok("plugin:tray|new", {{"options", {{"tempDirPath", folder.string()}}}});
  ASSERT_TRUE(first.is_object()) << first;
  // Without an id of its own the icon takes its resource number as text, so rid 7 would give the
  // id "7".
  EXPECT_EQ(first["id"], first["rid"].dump());
  // The application's icon, written for the host to read.
  ASSERT_TRUE(fs::exists(folder));
  // The existence check comes first because is_empty throws on a folder that is missing.
  EXPECT_FALSE(fs::is_empty(folder));
  native_ok("plugin:tray|new", {{"options", {{"id", "second"}}}});
  EXPECT_EQ(native("plugin:tray|new", {{"options", {{"id", "second"}}}}).value("err", ""),
            "a tray icon with id second already exists");
  // Two ways to fall outside: a relative path, and the home folder, which contains the cache
  // folder but does not lie within it.
  EXPECT_EQ(native("plugin:tray|new", {{"options", {{"tempDirPath", "relative/icons"}}}})
                .value("err", ""),
            "the tray icon folder must be inside " + cache.string() + ": relative/icons");
  EXPECT_EQ(native("plugin:tray|new", {{"options", {{"tempDirPath", home_.path().string()}}}})
                .value("err", ""),
            "the tray icon folder must be inside " + cache.string() + ": " + home_.path().string());

  std::ifstream log_in(home_.log_file());
  std::stringstream log;
  log << log_in.rdbuf();
  const std::string text = log.str();
  const std::string line = "no tray host is running: tray icons are kept but not shown";
  const auto at = text.find(line);
  EXPECT_NE(at, std::string::npos) << text;
  // Two icons have been created by now, so a second occurrence after the first would mean that the
  // notice is repeated for each icon.
  EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;

  native_ok("plugin:tray|remove_by_id", {{"id", first["id"]}});
  // Removing the icon deletes its picture but leaves the folder standing.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(WindowPluginsE2E, ChoosingAMenuItemSendsItsIdToThePage) {
  // The keys must come from outside the page, because the open menu is a native one that the
  // page's own events do not reach.
  if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // The registration is awaited before a menu opens, so the first choice cannot arrive before
  // there is a listener.
  const Value listening = driver_.run_async(R"JS((async () => {
    window.chosen = [];
    await window.__GLEANARY_EVENT_PLUGIN_INTERNALS__.listen("menu-event", (e) => chosen.push(e.payload));
    return true;
  })())JS");
  ASSERT_EQ(listening.value("ok", Value()), true) << listening;
  const Value menu = native_ok("plugin:menu|new", Value::parse(R"({"kind": "Menu", "options": {
    "items": [{"id": "first", "text": "First"}, {"id": "second", "text": "Second", "checked": false},
              {"id": "off", "text": "Off", "enabled": false}]}})"));
  ASSERT_TRUE(menu.is_object()) << menu;
  native_ok("plugin:menu|popup", {{"rid", menu["rid"]}, {"at", {{"x", 100}, {"y", 100}}}});

  // The open menu holds the keyboard: the second item, then the disabled one (skipped), then
  // the first again after wrapping round.
  auto keys = [this](std::vector<std::string> names) {
    // The pause of 100 ms between keys gives the menu time to move its highlight.
    std::vector<std::string> args = {"key", "--delay", "100"};
    args.insert(args.end(), names.begin(), names.end());
    const testing::Finished done = driver_.xdotool(args);
    ASSERT_TRUE(done.started && !done.timed_out);
  };
  // Two steps down reach the second item and Return chooses it; after the next opening, one step
  // reaches the first.
  keys({"Down", "Down", "Return"});
  // The choice travels to the page as an event, so it is waited for and not read at once.
  ASSERT_TRUE(driver_.wait_for("window.chosen.length === 1")) << driver_.run_sync("return chosen;");
  // Without a place, at the pointer.
  native_ok("plugin:menu|popup", {{"rid", menu["rid"]}});
  keys({"Down", "Return"});
  ASSERT_TRUE(driver_.wait_for("window.chosen.length === 2")) << driver_.run_sync("return chosen;");
  EXPECT_EQ(driver_.run_sync("return chosen;"), Value::array({"second", "first"}));

  // The check item turned itself on when chosen.
  const Value second = native_ok("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "second"}});
  // The item was built with checked set to false and no command has set it since, so the true
  // comes from the choice itself.
  EXPECT_EQ(native_ok("plugin:menu|is_checked", {{"rid", second["rid"]}}), true);
}

}  // namespace
}  // namespace gleanary::e2e
