// The canvas editor, the block catalogue, the configuration dialog and the compiler in the
// real window.
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>
#include <tuple>

#include "e2e/page_fixture.h"
#include "support/browser_processes.h"
#include "support/loopback_server.h"
#include "support/png_image.h"

namespace gleanary::e2e {
namespace {
using namespace std::chrono_literals;

std::string quoted(const std::string& text) { return json::Value(text).dump(); }

// Records the page's console lines about canvas saves (the bridge itself is frozen).
constexpr const char* kSaveSpy = R"JS(
  if (!window.__saves) {
    window.__saves = [];
    const log = console.log.bind(console), error = console.error.bind(console);
    const note = (args) => {
      if (typeof args[0] === 'string' && /^(✅ Canvas|Failed to (auto-)?save canvas)/.test(args[0])) window.__saves.push(args[0]);
    };
    console.log = (...args) => { note(args); return log(...args); };
    console.error = (...args) => { note(args); return error(...args); };
  }
  return true;
)JS";

class CanvasE2E : public PageE2E {
 protected:
  // A new project, selected after a reload, with the save spy in place.
  std::string open_new_project(const std::string& name) {
    json::Value project =
        native_ok("create_project", {{"request", {{"name", name}, {"color", "bg-[#4589ff]"}, {"workspace_id", nullptr}}}});
    const std::string id = project["id"];
    driver_.run_sync("localStorage.setItem('activeProjectId', " + quoted(id) + ");");
    reload_page();
    EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-testid=header-title]').textContent === " + quoted(name)));
    EXPECT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=canvas-area]')"));
    driver_.run_sync(kSaveSpy);
    return id;
  }

  json::Value saves() { return driver_.run_sync("return window.__saves;"); }
  void forget_saves() { driver_.run_sync("window.__saves.length = 0;"); }

  std::vector<std::string> card_ids() {
    json::Value ids = driver_.run_sync("return [...document.querySelectorAll('[data-block-id]')].map((e) => e.dataset.blockId);");
    std::vector<std::string> out;
    for (const auto& id : ids) out.push_back(id.get<std::string>());
    return out;
  }

  std::string add_block(const std::string& kind) {
    const std::size_t before = card_ids().size();
    // A dialog's closing fade may still cover the palette for a moment.
    for (int attempt = 0; attempt < 40 && !driver_.click(driver_.find("[data-kind=" + quoted(kind) + "]")); ++attempt) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(driver_.wait_for("document.querySelectorAll('[data-block-id]').length === " + std::to_string(before + 1)));
    return card_ids().back();
  }

  // A connector click as the card's own handler receives it.
  void click_connector(const std::string& block, const std::string& connector) {
    driver_.run_sync("document.querySelector('[data-block-id=" + quoted(block) + "] [data-connector=" + quoted(connector) +
                     "]').click();");
    // The start of a connection is measured on the next animation frame.
    driver_.run_async("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
  }

  bool pending_line() { return driver_.run_sync("return !!document.querySelector('[data-pending-line]');") == true; }

  void save_now() {
    forget_saves();
    click_text("[data-testid=canvas-toolbar] button", "Save");
    ASSERT_TRUE(driver_.wait_for("window.__saves.length > 0"));
  }

  json::Value details(const std::string& project_id) { return native_ok("get_project_with_details", {{"id", project_id}}); }

  // Hovers the card, so its buttons show, and clicks the configure button. Cards added in a
  // row lie on top of each other, so the hover is the event the card listens to, not a pointer.
  void open_config(const std::string& block) {
    const std::string card = "document.querySelector('[data-block-id=" + quoted(block) + "]')";
    driver_.run_sync(card + ".dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }));");
    const std::string button = card + ".querySelector('[aria-label=\"Configure block\"]')";
    ASSERT_TRUE(driver_.wait_for("!!" + button)) << block;
    driver_.run_sync(button + ".click();");
    ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=block-config-dialog]')"));
  }

  // Types into the dialog's field labelled `label` as React sees an edit.
  void set_field(const std::string& label, const std::string& value) {
    json::Value done = driver_.run_sync(
        "const label = [...document.querySelectorAll('[data-testid=block-config-dialog] label')].find((l) => l.textContent === " +
        quoted(label) +
        ");"
        "if (!label) return false;"
        "const el = document.getElementById(label.htmlFor);"
        "const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : el instanceof HTMLSelectElement ? "
        "HTMLSelectElement.prototype : HTMLInputElement.prototype;"
        "Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, " +
        quoted(value) +
        ");"
        "el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));"
        "return true;");
    ASSERT_EQ(done, true) << label;
  }

  void save_config() { click_text("[data-testid=block-config-dialog] button", "Save Configuration"); }

  std::string alert_text() {
    for (int i = 0; i < 50; ++i) {
      testing::HttpAnswer a = driver_.http("GET", "/session/" + driver_.session() + "/alert/text", nullptr);
      if (a.status == 200) {
        driver_.http("POST", "/session/" + driver_.session() + "/alert/accept", json::Value::object());
        return a.body["value"];
      }
      std::this_thread::sleep_for(100ms);
    }
    return "<no alert>";
  }

  // Stored blocks at the given layer positions, joined as asked, shown after a reload.
  struct Wire {
    std::string from, from_side, to, to_side;
  };
  void store_canvas(const std::string& project, const std::vector<std::tuple<std::string, int, int>>& blocks,
                    const std::vector<Wire>& wires) {
    json::Value block_rows = json::Value::array();
    for (const auto& [id, x, y] : blocks) {
      block_rows.push_back({{"id", id + "-db"}, {"project_id", project}, {"block_id", id}, {"block_type", "process"},
                            {"title", id}, {"description", ""}, {"position_x", x}, {"position_y", y},
                            {"config", R"({"url":"https://example.com"})"}, {"created_at", kStamp}, {"updated_at", kStamp}});
    }
    json::Value wire_rows = json::Value::array();
    for (const auto& w : wires) {
      wire_rows.push_back({{"id", "conn-" + w.from + "-" + w.to}, {"project_id", project}, {"from_block_id", w.from},
                           {"from_connector_id", w.from_side}, {"to_block_id", w.to}, {"to_connector_id", w.to_side},
                           {"created_at", kStamp}});
    }
    native_ok("save_project_canvas", {{"projectId", project}, {"blocks", block_rows}, {"connections", wire_rows}});
    reload_page();
    ASSERT_TRUE(driver_.wait_for("document.querySelectorAll('[data-edge-line]').length === " + std::to_string(wires.size())));
  }

  // A mouse drag on the window from one point to another, in window pixels.
  void drag(int x, int y, int to_x, int to_y) {
    json::Value steps = json::Value::array();
    steps.push_back({{"type", "pointerMove"}, {"duration", 0}, {"x", x}, {"y", y}});
    steps.push_back({{"type", "pointerDown"}, {"button", 0}});
    steps.push_back({{"type", "pointerMove"}, {"duration", 100}, {"x", to_x}, {"y", to_y}});
    steps.push_back({{"type", "pointerUp"}, {"button", 0}});
    driver_.post("/actions",
                 {{"actions", {{{"type", "pointer"}, {"id", "mouse"}, {"parameters", {{"pointerType", "mouse"}}}, {"actions", steps}}}}});
    driver_.http("DELETE", "/session/" + driver_.session() + "/actions", nullptr);
  }

  static constexpr const char* kStamp = "2025-01-01T00:00:00.000Z";

  json::Value stored_config(const std::string& project_id, const std::string& block) {
    const json::Value stored = details(project_id);
    for (const auto& row : stored["blocks"]) {
      if (row["block_id"] == block) return json::Value::parse(row["config"].get<std::string>());
    }
    return nullptr;
  }
};

TEST_F(CanvasE2E, PaletteAddsCardsOnOneSpotAndTheCanvasIsStoredOnceAfterADrag) {
  start_app();
  const std::string project = open_new_project("Canvas");
  // Nothing is stored for an empty canvas.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(saves().size(), 0u);

  add_block("navigate");
  add_block("navigate");
  add_block("click");
  const auto ids = card_ids();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
  EXPECT_TRUE(ids[0].starts_with("navigate-") && ids[2].starts_with("click-"));
  json::Value transforms = driver_.run_sync("return [...document.querySelectorAll('[data-block-id]')].map((e) => e.style.transform);");
  EXPECT_EQ(transforms[0], transforms[1]);
  EXPECT_EQ(transforms[1], transforms[2]);
  ASSERT_TRUE(driver_.wait_for("window.__saves.length > 0", 5s));

  // A drag of the top card: many moves, one save once it has settled.
  std::this_thread::sleep_for(2500ms);
  forget_saves();
  const std::string card = driver_.find("[data-block-id=" + quoted(ids[2]) + "]");
  json::Value steps = json::Value::array();
  steps.push_back({{"type", "pointerMove"}, {"duration", 0}, {"origin", {{"element-6066-11e4-a52e-4f735466cecf", card}}}, {"x", 0}, {"y", 10}});
  steps.push_back({{"type", "pointerDown"}, {"button", 0}});
  for (int i = 1; i <= 10; ++i) {
    steps.push_back({{"type", "pointerMove"}, {"duration", 20}, {"origin", "pointer"}, {"x", 15}, {"y", 8}});
  }
  steps.push_back({{"type", "pointerUp"}, {"button", 0}});
  driver_.post("/actions",
               {{"actions", {{{"type", "pointer"}, {"id", "mouse"}, {"parameters", {{"pointerType", "mouse"}}}, {"actions", steps}}}}});
  driver_.http("DELETE", "/session/" + driver_.session() + "/actions", nullptr);
  ASSERT_TRUE(driver_.wait_for("window.__saves.length > 0", 5s));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(saves(), json::Value::parse(R"(["✅ Canvas auto-saved"])"));
  json::Value moved = driver_.run_sync("return document.querySelector('[data-block-id=" + quoted(ids[2]) + "]').style.transform;");
  EXPECT_NE(moved, transforms[2]);

  // The stored rows are the canvas, and the canvas comes back from them after a restart.
  json::Value stored = details(project);
  ASSERT_EQ(stored["blocks"].size(), 3u) << stored.dump();
  for (const auto& row : stored["blocks"]) {
    EXPECT_EQ(row["id"], row["block_id"].get<std::string>() + "-db-" + project);
  }
  restart_app();
  ASSERT_TRUE(driver_.wait_for("document.querySelectorAll('[data-block-id]').length === 3"));
  auto after = card_ids();
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), std::set<std::string>(ids.begin(), ids.end()));
  EXPECT_EQ(driver_.run_sync("return document.querySelector('[data-block-id=" + quoted(ids[2]) + "]').style.transform;"), moved);
}

TEST_F(CanvasE2E, ConnectorClicksFollowTheConnectionRules) {
  start_app();
  const std::string project = open_new_project("Wires");
  const std::string a = add_block("navigate");
  const std::string b = add_block("click");

  click_connector(a, "right");
  EXPECT_TRUE(pending_line());
  click_connector(a, "right");  // the same connector cancels
  EXPECT_FALSE(pending_line());

  click_connector(a, "right");
  click_connector(a, "left");  // another connector of the same block is refused, still pending
  EXPECT_TRUE(pending_line());
  click_connector(b, "left");
  EXPECT_FALSE(pending_line());

  click_connector(b, "left");
  click_connector(a, "right");  // the reverse of an existing connection
  EXPECT_FALSE(pending_line());

  click_connector(a, "left");
  click_connector(b, "left");  // left to left joins A to B

  save_now();
  json::Value stored = details(project);
  ASSERT_EQ(stored["connections"].size(), 2u) << stored.dump();
  std::set<std::string> wires;
  for (const auto& c : stored["connections"]) {
    wires.insert(c["from_block_id"].get<std::string>() + "." + c["from_connector_id"].get<std::string>() + ">" +
                 c["to_block_id"].get<std::string>() + "." + c["to_connector_id"].get<std::string>());
  }
  EXPECT_EQ(wires, (std::set<std::string>{a + ".right>" + b + ".left", a + ".left>" + b + ".left"}));
  EXPECT_EQ(driver_.run_sync("return document.querySelectorAll('[data-connection-id]').length;"), 2);

  // A click on an edge offers its deletion; the menu removes only that connection.
  driver_.run_sync(
      "document.querySelector('[data-edge-line]').dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 700, clientY: 300 }));");
  click_text("[data-testid=delete-connection]", "Delete Connection");
  EXPECT_TRUE(driver_.wait_for("document.querySelectorAll('[data-connection-id]').length === 1"));
  EXPECT_FALSE(driver_.run_sync("return !!document.querySelector('[data-testid=delete-connection]');") == true);
}

TEST_F(CanvasE2E, ConfigurationDialogSplitsUrlLinesAndRefusesBadValues) {
  start_app();
  const std::string project = open_new_project("Config");
  const std::string nav = add_block("navigate");

  open_config(nav);
  set_field("Target URL *", "");
  set_field("Multiple URLs (one per line)", "  https://a\r\n\n https://b ");
  save_config();
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[data-testid=block-config-dialog]')"));
  save_now();
  json::Value config = stored_config(project, nav);
  EXPECT_EQ(config["urls"], json::Value::parse(R"(["https://a","https://b"])")) << config.dump();
  EXPECT_EQ(config["url"], "https://a");

  open_config(nav);
  set_field("Multiple URLs (one per line)", "");
  save_config();
  save_now();
  config = stored_config(project, nav);
  EXPECT_FALSE(config.contains("urls")) << config.dump();
  EXPECT_EQ(config["url"], "https://a");

  const std::string proxy = add_block("set-proxy");
  open_config(proxy);
  set_field("Proxy Type", "http");
  set_field("Proxy Host *", "127.0.0.1");
  set_field("Proxy Port *", "70000");
  save_config();
  EXPECT_EQ(alert_text(), "Please enter valid proxy port (1-65535)");
  EXPECT_TRUE(driver_.run_sync("return !!document.querySelector('[data-testid=block-config-dialog]');") == true);
  click_text("[data-testid=block-config-dialog] button", "Cancel");

  const std::string table = add_block("structured-export");
  open_config(table);
  set_field("Row Selector *", "tr");
  save_config();
  EXPECT_EQ(alert_text(), "Please enter a selector for column \"Column 1\"");
}

TEST_F(CanvasE2E, ImportedCopyIsSavedBesideItsSourceAndASwitchKeepsTheLastEdit) {
  start_app();
  const std::string source = open_new_project("Source");
  const std::string first = add_block("navigate");
  add_block("click");
  save_now();

  json::Value exported = native_ok("export_project", {{"projectId", source}});
  json::Value copy = native_ok("import_project", {{"request", {{"project_export", exported}, {"new_project_name", "Copy"}, {"workspace_id", nullptr}}}});
  const std::string copy_id = copy["id"];
  driver_.run_sync("localStorage.setItem('activeProjectId', " + quoted(copy_id) + ");");
  reload_page();
  driver_.run_sync(kSaveSpy);
  ASSERT_TRUE(driver_.wait_for("document.querySelectorAll('[data-block-id]').length === 2"));
  EXPECT_EQ(card_ids()[0] == first || card_ids()[1] == first, true);

  // The loaded copy is stored again with the source's block ids; that must not collide.
  add_block("sleep");
  ASSERT_TRUE(driver_.wait_for("window.__saves.length > 0", 5s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(text_of("[data-testid=save-error]"), "");
  ASSERT_EQ(details(copy_id)["blocks"].size(), 3u);
  ASSERT_EQ(details(source)["blocks"].size(), 2u);

  // An edit just before switching project is stored under the project it was made in.
  forget_saves();
  add_block("refresh");
  click_text("[data-testid=project-entry] span.truncate", "Source");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=header-title]').textContent === 'Source'"));
  ASSERT_TRUE(driver_.wait_for("document.querySelectorAll('[data-block-id]').length === 2"));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(details(copy_id)["blocks"].size(), 4u);
  EXPECT_EQ(details(source)["blocks"].size(), 2u);
  for (const auto& line : saves()) EXPECT_TRUE(line.get<std::string>().starts_with("✅")) << saves().dump();
}

TEST_F(CanvasE2E, FailedSavesAreShownAndBrokenStoredConfigsReadAsEmpty) {
  start_app();
  const std::string project = open_new_project("Fragile");
  native_ok("save_project_canvas",
            {{"projectId", project},
             {"blocks",
              {{{"id", "click-1-db"},
                {"project_id", project},
                {"block_id", "click-1"},
                {"block_type", "process"},
                {"title", "Click"},
                {"description", "Click on element"},
                {"position_x", 10},
                {"position_y", 20},
                {"config", "{not json"},
                {"created_at", "2025-01-01T00:00:00.000Z"},
                {"updated_at", "2025-01-01T00:00:00.000Z"}}}},
             {"connections", json::Value::array()}});
  reload_page();
  driver_.run_sync(kSaveSpy);
  ASSERT_TRUE(driver_.wait_for("document.querySelectorAll('[data-block-id]').length === 1"));

  // The stored text is kept until the next save writes the block's (empty) configuration.
  click_text("[data-testid=canvas-toolbar] button", "Save");
  ASSERT_TRUE(driver_.wait_for("window.__saves.includes('✅ Canvas manually saved')"));
  EXPECT_EQ(stored_config(project, "click-1"), json::Value::object()) << details(project).dump();

  // A project removed behind the page's back makes the store refuse the save.
  native_ok("delete_project", {{"id", project}});
  click_text("[data-testid=canvas-toolbar] button", "Save");
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=save-error]')"));
  EXPECT_TRUE(text_of("[data-testid=save-error]").starts_with("Canvas not saved: ")) << text_of("[data-testid=save-error]");
  EXPECT_TRUE(driver_.wait_for("window.__saves.includes('Failed to save canvas:')"));
}

// The configuration dialog opens on its first field, past the tabs, and Enter there saves.
TEST_F(CanvasE2E, ConfigurationDialogStartsOnItsFirstFieldAndEnterSaves) {
  start_app();
  const std::string project = open_new_project("Keys");
  const std::string nav = add_block("navigate");
  open_config(nav);
  const std::string first = "document.querySelector('[data-testid=block-config-dialog] input')";
  ASSERT_TRUE(driver_.wait_for("document.activeElement === " + first))
      << driver_.run_sync("return document.activeElement?.outerHTML;").dump();
  driver_.send_keys(driver_.find("[data-testid=block-config-dialog] input"), "https://keys.example/");
  driver_.press_keys({"\uE007"});
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[data-testid=block-config-dialog]')"));
  save_now();
  EXPECT_EQ(stored_config(project, nav)["url"], "https://keys.example/");
}

TEST_F(CanvasE2E, ZoomFollowsKeysAndTheWheelWithinItsBounds) {
  start_app();
  open_new_project("Zoom");
  auto zoom_reads = [&](const std::string& text) {
    return driver_.wait_for("document.querySelector('[data-testid=zoom-percent]').textContent === " + quoted(text), 3s);
  };
  ASSERT_TRUE(zoom_reads("100%"));
  // "+" is typed with Shift on the keyboard the window sees.
  driver_.press_keys({"\uE009", "\uE008", "+"});
  EXPECT_TRUE(zoom_reads("110%")) << text_of("[data-testid=zoom-percent]");
  // A wheel event without vertical movement zooms in, one with a positive delta zooms out.
  const std::string wheel = "document.querySelector('[data-testid=canvas-area]').dispatchEvent(new WheelEvent('wheel', "
                            "{ bubbles: true, cancelable: true, clientX: 800, clientY: 400, deltaY: ";
  driver_.run_sync(wheel + "0 }));");
  EXPECT_TRUE(zoom_reads("120%")) << text_of("[data-testid=zoom-percent]");
  driver_.run_sync(wheel + "100 }));");
  EXPECT_TRUE(zoom_reads("110%"));
  driver_.press_keys({"\uE009", "0"});
  EXPECT_TRUE(zoom_reads("100%"));
  for (int i = 0; i < 12; ++i) driver_.press_keys({"\uE009", "-"});
  EXPECT_TRUE(zoom_reads("10%")) << text_of("[data-testid=zoom-percent]");
  // The same keys without Shift in, and with it out: Ctrl+= and Ctrl+_.
  driver_.press_keys({"\uE009", "0"});
  ASSERT_TRUE(zoom_reads("100%"));
  driver_.press_keys({"\uE009", "="});
  EXPECT_TRUE(zoom_reads("110%")) << text_of("[data-testid=zoom-percent]");
  driver_.press_keys({"\uE009", "\uE008", "_"});
  EXPECT_TRUE(zoom_reads("100%")) << text_of("[data-testid=zoom-percent]");
}

// Edges at one height, one above the other, and left of or above the layer's origin are all
// on screen in their colour, read from a screenshot of the window.
TEST_F(CanvasE2E, FlatVerticalAndNegativeEdgesAreDrawn) {
  start_app();
  const std::string project = open_new_project("Edges");
  store_canvas(project, {{"navigate-1", -400, -200}, {"navigate-2", -100, -200}, {"navigate-3", 200, -150}, {"navigate-4", 200, 100}},
               {{"navigate-1", "right", "navigate-2", "left"}, {"navigate-3", "bottom", "navigate-4", "top"}});
  // Pan the part of the layer left of and above its origin into view.
  const json::Value canvas = driver_.run_sync(
      "const r = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top)];");
  const int left = canvas[0].get<int>(), top = canvas[1].get<int>();
  drag(left + 300, top + 300, left + 700, top + 600);
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-block-id=\"navigate-1\"]').getBoundingClientRect().left > 0"));
  driver_.run_async("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");

  // A quarter, half and three quarters along each line, in window pixels.
  const json::Value lines = driver_.run_sync(R"JS(
    return [...document.querySelectorAll('[data-edge-line]')].map((p) => {
      const m = p.getScreenCTM(), n = p.getTotalLength();
      return [0.25, 0.5, 0.75].map((f) => {
        const q = p.getPointAtLength(n * f);
        return [Math.round(q.x * m.a + q.y * m.c + m.e), Math.round(q.x * m.b + q.y * m.d + m.f)];
      });
    });)JS");
  ASSERT_EQ(lines.size(), 2u) << lines.dump();
  const auto shot = testing::decode_png(driver_.screenshot_png());
  ASSERT_TRUE(shot.has_value());
  // The edge blue "#4589ff", blended with the dark canvas where the line is thin.
  auto blue_near = [&](int x, int y) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const testing::Rgba c = shot->at(x + dx, y + dy);
        if (c.b >= 120 && c.b - c.r >= 60 && c.b - c.g >= 30) return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const auto& point : lines[i]) {
      EXPECT_TRUE(blue_near(point[0].get<int>(), point[1].get<int>())) << "edge " << i << " at " << point.dump();
    }
  }
}

// A loop's back edge keeps its dashes flowing, and that alone must cost the program little.
TEST_F(CanvasE2E, LoopCanvasAtRestUsesLittleProcessor) {
  start_app();
  const std::string project = open_new_project("Loop at rest");
  store_canvas(project, {{"navigate-1", 100, 100}, {"navigate-2", 400, 100}, {"navigate-3", 250, 300}},
               {{"navigate-1", "right", "navigate-2", "left"},
                {"navigate-2", "right", "navigate-3", "left"},
                {"navigate-3", "right", "navigate-1", "left"}});
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-back-edge]')"));
  EXPECT_NE(driver_.run_sync("return getComputedStyle(document.querySelector('[data-back-edge] [data-edge-line]')).animationName;"),
            "none");
  std::this_thread::sleep_for(3s);  // past the auto-save
  const std::vector<pid_t> app = driver_.app_processes();
  std::vector<long> before;
  for (pid_t pid : app) before.push_back(testing::process_cpu_ticks(pid));
  std::this_thread::sleep_for(5s);
  long used = 0;
  std::string parts;
  for (std::size_t i = 0; i < app.size(); ++i) {
    const long ticks = testing::process_cpu_ticks(app[i]) - before[i];
    used += ticks;
    parts += testing::process_cmdline(app[i]).substr(0, 60) + ": " + std::to_string(ticks) + " ticks\n";
  }
  // The goal is under 1 s (see `make bench`); the margin keeps a loaded machine from failing it.
  EXPECT_LT(static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)), 1.5) << "CPU in 5 s at rest:\n" << parts;
}

TEST_F(CanvasE2E, CompiledCanvasRunsOnTheExecutor) {
  testing::LoopbackServer site([](const testing::HttpRequest&) {
    return testing::HttpResponse{200, "text/html; charset=utf-8",
                                 "<!doctype html><html><body><h1>Gleaned title</h1></body></html>"};
  });
  start_app();
  open_new_project("Runner");
  const std::string nav = add_block("navigate");
  const std::string extract = add_block("extract-text");
  open_config(nav);
  set_field("Target URL *", site.url("/page"));
  save_config();
  open_config(extract);
  set_field("Element Selector *", "h1");
  save_config();
  click_connector(nav, "right");
  click_connector(extract, "left");

  click_text("[data-testid=canvas-toolbar] button", "Preview Commands");
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=preview-commands]')"));
  EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-testid=preview-window]').textContent.includes('Available Commands (24)')"));
  const json::Value commands = json::Value::parse(text_of("[data-testid=preview-commands]"));
  ASSERT_EQ(commands.size(), 2u) << commands.dump();
  EXPECT_EQ(commands[0]["parameters"]["__execution_path"], "");
  EXPECT_EQ(commands[1]["parameters"]["__execution_path"], nav + " -> " + extract);

  json::Value answer = native_ok(
      "execute_scrapper_commands",
      {{"request", {{"commands", commands}, {"session_id", "canvas-e2e"}, {"browser_config", {{"headless", true}}}}}});
  native("stop_chromedriver_service");
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  EXPECT_EQ(answer["success"], true) << answer.dump();
  EXPECT_EQ(answer["data"]["extracted_data"], "Gleaned title") << answer.dump();
}

}  // namespace
}  // namespace gleanary::e2e
