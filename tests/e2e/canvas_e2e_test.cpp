// The canvas editor, the block catalogue, the configuration dialog and the compiler in the
// real window.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <tuple>

#include "e2e/page_fixture.h"
#include "e2e/x_screen.h"
#include "support/browser_processes.h"
#include "support/child_process.h"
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
    json::Value ids = canvas_run("return [...canvasDoc().querySelectorAll('[data-block-id]')].map((e) => e.dataset.blockId);");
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
    EXPECT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === " + std::to_string(before + 1)));
    return card_ids().back();
  }

  // A connector click as the card's own handler receives it.
  void click_connector(const std::string& block, const std::string& connector) {
    canvas_run("canvasDoc().querySelector('[data-block-id=" + quoted(block) + "] [data-connector=" + quoted(connector) +
               "]').click();");
    // The start of a connection is measured on the next animation frame.
    driver_.run_async("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
  }

  bool pending_line() { return canvas_run("return !!canvasDoc().querySelector('[data-pending-line]');") == true; }

  void save_now() {
    forget_saves();
    click_text("[data-testid=canvas-toolbar] button", "Save");
    ASSERT_TRUE(driver_.wait_for("window.__saves.length > 0"));
  }

  json::Value details(const std::string& project_id) { return native_ok("get_project_with_details", {{"id", project_id}}); }

  // Hovers the card, so its buttons show, and clicks the configure button. Cards added in a
  // row lie on top of each other, so the hover is the event the card listens to, not a pointer.
  void open_config(const std::string& block) {
    const std::string card = "canvasDoc().querySelector('[data-block-id=" + quoted(block) + "]')";
    canvas_run("const card = " + card + "; fire(card, 'MouseEvent', 'mouseover', { bubbles: true, relatedTarget: card.ownerDocument.body });");
    const std::string button = card + ".querySelector('[aria-label=\"Configure block\"]')";
    ASSERT_TRUE(canvas_wait("!!" + button)) << block;
    canvas_run(button + ".click();");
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
    ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-edge-line]').length === " + std::to_string(wires.size())));
  }

  void move_pointer(int x, int y) { pointer(json::Value::array({{{"type", "pointerMove"}, {"duration", 0}, {"x", x}, {"y", y}}})); }
  void wheel_notch(int x, int y, int delta_y) {
    json::Value scroll = {{"type", "scroll"}, {"x", x}, {"y", y}, {"deltaX", 0}, {"deltaY", delta_y}, {"duration", 0}};
    driver_.post("/actions", {{"actions", {{{"type", "wheel"}, {"id", "wheel"}, {"actions", json::Value::array({scroll})}}}}});
    driver_.http("DELETE", "/session/" + driver_.session() + "/actions", nullptr);
  }

  // The block's card rect in window pixels: [left, top, width, height].
  std::vector<double> card_rect(const std::string& block) {
    const json::Value r = canvas_run("const r = topRect(canvasDoc().querySelector('[data-block-id=" + quoted(block) +
                                     "]')); return [r.left, r.top, r.width, r.height];");
    std::vector<double> out;
    if (r.is_array()) {
      for (const auto& v : r) out.push_back(v.get<double>());
    }
    return out;
  }

  // A point of the canvas area with nothing of the layer under it, from which a drag by
  // (dx, dy) stays inside the area; empty when there is none.
  std::vector<int> empty_spot(int dx, int dy) {
    const json::Value p = canvas_run(R"JS(
      const dx = )JS" + std::to_string(dx) + ", dy = " + std::to_string(dy) + R"JS(;
      const area = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect();
      const d = canvasDoc(), o = frameOffset(d.documentElement);
      const emptyAt = (x, y) => {
        const e = d.elementFromPoint(x - o.x, y - o.y);
        return !!e && !e.closest('[data-canvas-item],[data-edge-line],[data-connection-id]');
      };
      for (let y = area.top + 20; y < area.bottom - 20; y += 20) {
        for (let x = area.left + 20; x < area.right - 20; x += 20) {
          const inside = x + dx > area.left + 10 && x + dx < area.right - 10 && y + dy > area.top + 10 && y + dy < area.bottom - 10;
          if (inside && emptyAt(Math.round(x), Math.round(y))) return [Math.round(x), Math.round(y)];
        }
      }
      return null;)JS");
    std::vector<int> out;
    if (p.is_array()) out = {p[0].get<int>(), p[1].get<int>()};
    return out;
  }

  // The canvas area's pixels from a window screenshot, once the canvas has settled.
  struct Picture {
    int width = 0;
    std::vector<testing::Rgba> pixels;
  };
  Picture canvas_picture() {
    std::this_thread::sleep_for(400ms);
    driver_.run_async("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
    const json::Value r = driver_.run_sync(
        "const r = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect();"
        "return [Math.ceil(r.left), Math.ceil(r.top), Math.floor(r.right), Math.floor(r.bottom)];");
    const auto shot = testing::decode_png(driver_.screenshot_png());
    Picture out;
    if (!shot || !r.is_array()) return out;
    out.width = r[2].get<int>() - r[0].get<int>();
    for (int y = r[1].get<int>(); y < r[3].get<int>(); ++y) {
      for (int x = r[0].get<int>(); x < r[2].get<int>(); ++x) out.pixels.push_back(shot->at(x, y));
    }
    return out;
  }

  // Boxes in the canvas area's pixels, [left, top, right, bottom].
  using Boxes = std::vector<std::array<double, 4>>;

  // Where the layer draws (cards, connectors and edges with their glow and arrowheads), in the
  // canvas area's pixels.
  Boxes layer_boxes() {
    const json::Value v = canvas_run(R"JS(
      const a = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect();
      return [...canvasDoc().querySelectorAll('[data-canvas-item], [data-connection-id]')].map((e) => {
        const r = topRect(e);
        return [r.left - a.left - 16, r.top - a.top - 16, r.right - a.left + 16, r.bottom - a.top + 16];
      });)JS");
    Boxes out;
    if (v.is_array()) {
      for (const auto& b : v) out.push_back({b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()});
    }
    return out;
  }

  // Where two pictures of the canvas area differ outside `masked`: "" when nowhere, else the
  // count and the box.
  static std::string picture_difference(const Picture& a, const Picture& b, const Boxes& masked = {}) {
    if (a.width != b.width || a.pixels.size() != b.pixels.size()) return "the area changed size";
    std::size_t count = 0;
    int left = a.width, top = 1 << 30, right = -1, bottom = -1;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
      const testing::Rgba &p = a.pixels[i], &q = b.pixels[i];
      if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
      const int x = static_cast<int>(i % a.width), y = static_cast<int>(i / a.width);
      if (std::any_of(masked.begin(), masked.end(), [&](const auto& m) { return x >= m[0] && x <= m[2] && y >= m[1] && y <= m[3]; })) {
        continue;
      }
      ++count;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, within " + std::to_string(left) + "," + std::to_string(top) + " to " +
           std::to_string(right) + "," + std::to_string(bottom) + " of the area";
  }

  // The ends of a line on the canvas, in window pixels: [[x, y], [x, y]], or null.
  json::Value line_ends(const std::string& css) {
    return canvas_run("const p = canvasDoc().querySelector(" + quoted(css) + "); if (!p) return null;" + R"JS(
      const m = p.getScreenCTM(), o = frameOffset(p), n = p.getTotalLength();
      return [0, n].map((l) => { const q = p.getPointAtLength(l); return [q.x * m.a + q.y * m.c + m.e + o.x, q.x * m.b + q.y * m.d + m.f + o.y]; });)JS");
  }

  // A click on the connector as the user makes it, through WebDriver's element click.
  void click_connector_for_real(const std::string& block, const std::string& side) {
    InCanvas in(*this);
    const std::string connector = driver_.find("[data-block-id=\"" + block + "\"] [data-connector=" + side + "]");
    ASSERT_FALSE(connector.empty()) << block << " " << side;
    EXPECT_TRUE(driver_.click(connector)) << block << " " << side;
  }

  // Waits until the pending line runs to the window point; its ends, or what it was last.
  json::Value pending_line_to(int x, int y) {
    json::Value pending;
    for (int i = 0; i < 40; ++i) {
      pending = line_ends("[data-pending-line]");
      if (pending.is_array() && std::abs(pending[1][0].get<double>() - x) < 1.5 && std::abs(pending[1][1].get<double>() - y) < 1.5) break;
      std::this_thread::sleep_for(50ms);
    }
    return pending;
  }

  // The canvas area's top left in window pixels.
  std::pair<double, double> area_origin() {
    const json::Value a = driver_.run_sync(
        "const r = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect(); return [r.left, r.top];");
    return {a[0].get<double>(), a[1].get<double>()};
  }

  void resize_window(int width, int height) {
    driver_.post("/window/rect", {{"x", 0}, {"y", 0}, {"width", width}, {"height", height}});
    ASSERT_TRUE(driver_.wait_for("innerWidth === " + std::to_string(width) + " && innerHeight === " + std::to_string(height)))
        << driver_.run_sync("return [innerWidth, innerHeight];").dump();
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
  json::Value transforms = canvas_run("return [...canvasDoc().querySelectorAll('[data-block-id]')].map((e) => e.style.transform);");
  EXPECT_EQ(transforms[0], transforms[1]);
  EXPECT_EQ(transforms[1], transforms[2]);
  ASSERT_TRUE(driver_.wait_for("window.__saves.length > 0", 5s));

  // A drag of the top card: many moves, one save once it has settled.
  std::this_thread::sleep_for(2500ms);
  forget_saves();
  // The pointer goes 10 px below the card's centre, in the window's coordinates.
  const json::Value grip = canvas_run("const r = topRect(canvasDoc().querySelector('[data-block-id=" + quoted(ids[2]) +
                                      "]')); return [Math.round((r.left + r.right) / 2), Math.round((r.top + r.bottom) / 2) + 10];");
  ASSERT_TRUE(grip.is_array()) << grip.dump();
  json::Value steps = json::Value::array();
  steps.push_back({{"type", "pointerMove"}, {"duration", 0}, {"x", grip[0]}, {"y", grip[1]}});
  steps.push_back({{"type", "pointerDown"}, {"button", 0}});
  for (int i = 1; i <= 10; ++i) {
    steps.push_back({{"type", "pointerMove"}, {"duration", 20}, {"origin", "pointer"}, {"x", 15}, {"y", 8}});
  }
  steps.push_back({{"type", "pointerUp"}, {"button", 0}});
  pointer(steps);
  ASSERT_TRUE(driver_.wait_for("window.__saves.length > 0", 5s));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(saves(), json::Value::parse(R"(["✅ Canvas auto-saved"])"));
  json::Value moved = canvas_run("return canvasDoc().querySelector('[data-block-id=" + quoted(ids[2]) + "]').style.transform;");
  EXPECT_NE(moved, transforms[2]);

  // The stored rows are the canvas, and the canvas comes back from them after a restart.
  json::Value stored = details(project);
  ASSERT_EQ(stored["blocks"].size(), 3u) << stored.dump();
  for (const auto& row : stored["blocks"]) {
    EXPECT_EQ(row["id"], row["block_id"].get<std::string>() + "-db-" + project);
  }
  restart_app();
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === 3"));
  auto after = card_ids();
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), std::set<std::string>(ids.begin(), ids.end()));
  EXPECT_EQ(canvas_run("return canvasDoc().querySelector('[data-block-id=" + quoted(ids[2]) + "]').style.transform;"), moved);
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
  EXPECT_EQ(canvas_run("return canvasDoc().querySelectorAll('[data-connection-id]').length;"), 2);

  // A click on an edge offers its deletion, just above the click; the menu removes only that connection.
  canvas_run("fire(canvasDoc().querySelector('[data-edge-line]'), 'MouseEvent', 'click', { bubbles: true, clientX: 700, clientY: 300 });");
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=delete-connection]')"));
  const json::Value menu = driver_.run_sync(
      "const r = document.querySelector('[data-testid=delete-connection]').getBoundingClientRect();"
      "return [Math.round((r.left + r.right) / 2), Math.round(r.bottom)];");
  ASSERT_TRUE(menu.is_array()) << menu.dump();
  EXPECT_NEAR(menu[0].get<int>(), 700, 1) << menu.dump();
  EXPECT_NEAR(menu[1].get<int>(), 292, 1) << menu.dump();
  click_text("[data-testid=delete-connection]", "Delete Connection");
  EXPECT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-connection-id]').length === 1"));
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
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === 2"));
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
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === 2"));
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
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === 1"));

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
  // A wheel event without vertical movement zooms in, one with a positive delta zooms out. It
  // goes to what lies under the point, as a wheel turned there would.
  const std::string wheel =
      "const d = canvasDoc(), o = frameOffset(d.documentElement);"
      "fire(d.elementFromPoint(800 - o.x, 400 - o.y), 'WheelEvent', 'wheel', "
      "{ bubbles: true, cancelable: true, clientX: 800, clientY: 400, deltaY: ";
  canvas_run(wheel + "0 });");
  EXPECT_TRUE(zoom_reads("120%")) << text_of("[data-testid=zoom-percent]");
  canvas_run(wheel + "100 });");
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
  ASSERT_TRUE(canvas_wait("topRect(canvasDoc().querySelector('[data-block-id=\"navigate-1\"]')).left > 0"));
  driver_.run_async("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");

  // A quarter, half and three quarters along each line, in window pixels.
  const json::Value lines = canvas_run(R"JS(
    return [...canvasDoc().querySelectorAll('[data-edge-line]')].map((p) => {
      const m = p.getScreenCTM(), n = p.getTotalLength(), o = frameOffset(p);
      return [0.25, 0.5, 0.75].map((f) => {
        const q = p.getPointAtLength(n * f);
        return [Math.round(q.x * m.a + q.y * m.c + m.e + o.x), Math.round(q.x * m.b + q.y * m.d + m.f + o.y)];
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

// A real pointer dragged over the empty canvas pans it by the drag, also far past the area's
// edges, and panning back gives the very picture the canvas had before.
TEST_F(CanvasE2E, DraggingTheEmptyCanvasPansByTheDragAndPanningBackRestoresThePicture) {
  start_app();
  const std::string project = open_new_project("Pan");
  store_canvas(project, {{"navigate-1", 60, 60}, {"navigate-2", 360, 60}, {"navigate-3", 210, 260}},
               {{"navigate-1", "right", "navigate-2", "left"}, {"navigate-2", "bottom", "navigate-3", "top"}});
  // The layer is drawn in a frame of its own, which lies exactly over the canvas area.
  EXPECT_EQ(driver_.run_sync(R"JS(
    const f = document.querySelector('[data-testid=canvas-frame]');
    if (!f) return 'no canvas frame';
    const a = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect(), b = f.getBoundingClientRect();
    const off = [b.left - a.left, b.top - a.top, b.right - a.right, b.bottom - a.bottom];
    return off.every((v) => Math.abs(v) < 0.5) ? '' : 'frame off the area by ' + off.join(',');)JS"),
            "");
  std::this_thread::sleep_for(2500ms);  // past the auto-save of the loaded canvas
  const std::vector<int> rest = empty_spot(0, 0);
  ASSERT_EQ(rest.size(), 2u);
  move_pointer(rest[0], rest[1]);
  const Picture before = canvas_picture();
  ASSERT_FALSE(before.pixels.empty());
  const Boxes drawn_before = layer_boxes();
  ASSERT_FALSE(drawn_before.empty());
  const std::vector<double> start = card_rect("navigate-2");
  ASSERT_EQ(start.size(), 4u);

  struct Drag {
    int dx, dy;
  };
  // Out past the area's top left, on, then back in steps that add up to nothing.
  const std::vector<Drag> drags = {{-420, -260}, {-380, -240}, {300, 0}, {0, 200}, {500, 300}};
  double pan_x = 0, pan_y = 0;
  for (const auto& d : drags) {
    const std::vector<int> from = empty_spot(d.dx, d.dy);
    ASSERT_EQ(from.size(), 2u) << "no room to drag by " << d.dx << "," << d.dy;
    drag(from[0], from[1], from[0] + d.dx, from[1] + d.dy);
    pan_x += d.dx;
    pan_y += d.dy;
    const std::string left = std::to_string(start[0] + pan_x), top = std::to_string(start[1] + pan_y);
    EXPECT_TRUE(canvas_wait("((r) => Math.abs(r.left - " + left + ") < 0.5 && Math.abs(r.top - " + top +
                            ") < 0.5)(topRect(canvasDoc().querySelector('[data-block-id=\"navigate-2\"]')))", 3s))
        << "after a drag by " << d.dx << "," << d.dy << " from " << from[0] << "," << from[1] << " the card is at "
        << json::Value(card_rect("navigate-2")).dump() << ", not " << left << "," << top;
  }
  const std::vector<double> back = card_rect("navigate-2");
  ASSERT_EQ(back.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(back[i], start[i], 0.01) << json::Value(back).dump();

  move_pointer(rest[0], rest[1]);
  EXPECT_EQ(picture_difference(before, canvas_picture()), "") << "after panning back";

  // At rest after a pan by less than a grid cell, the grid lies where it lay: all that differs
  // is where the layer draws, before or after.
  const std::vector<int> from = empty_spot(37, 23);
  ASSERT_EQ(from.size(), 2u);
  drag(from[0], from[1], from[0] + 37, from[1] + 23);
  ASSERT_TRUE(canvas_wait("Math.abs(topRect(canvasDoc().querySelector('[data-block-id=\"navigate-2\"]')).left - " +
                          std::to_string(start[0] + 37) + ") < 0.5"));
  move_pointer(rest[0], rest[1]);
  Boxes masked = layer_boxes();
  masked.insert(masked.end(), drawn_before.begin(), drawn_before.end());
  EXPECT_EQ(picture_difference(before, canvas_picture(), masked), "") << "after a pan by 37,23";
}

// With the pointer over the canvas the wheel zooms about the pointer, and once the canvas has
// taken a click the zoom keys still reach it; the readout follows each step.
TEST_F(CanvasE2E, WheelAndKeysZoomWithThePointerAndFocusOnTheCanvas) {
  start_app();
  const std::string project = open_new_project("Zoom over");
  store_canvas(project, {{"navigate-1", 60, 60}, {"navigate-2", 360, 60}}, {{"navigate-1", "right", "navigate-2", "left"}});
  const std::vector<int> spot = empty_spot(0, 0);
  ASSERT_EQ(spot.size(), 2u);
  const json::Value area = driver_.run_sync(
      "const r = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect(); return [r.left, r.top];");
  const std::vector<double> start = card_rect("navigate-2");
  ASSERT_EQ(start.size(), 4u);
  // A press and release in place: no pan, but the keyboard focus goes where the canvas keeps it.
  pointer(json::Value::array({{{"type", "pointerMove"}, {"duration", 0}, {"x", spot[0]}, {"y", spot[1]}},
                              {{"type", "pointerDown"}, {"button", 0}},
                              {{"type", "pointerUp"}, {"button", 0}}}));

  // The wheel holds the point under the pointer in place; the keys hold the area's top left.
  const double px = spot[0], py = spot[1], ox = area[0].get<double>(), oy = area[1].get<double>();
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* readout;
    double zoom, pivot_x, pivot_y;
  };
  const std::vector<Step> steps = {
      {"wheel up", [&] { wheel_notch(spot[0], spot[1], -100); }, "110%", 1.1, px, py},
      {"wheel down", [&] { wheel_notch(spot[0], spot[1], 100); }, "100%", 1.0, px, py},
      {"Ctrl+=", [&] { driver_.press_keys({"\uE009", "="}); }, "110%", 1.1, ox, oy},
      {"Ctrl+-", [&] { driver_.press_keys({"\uE009", "-"}); }, "100%", 1.0, ox, oy},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-testid=zoom-percent]').textContent === " + quoted(step.readout), 3s))
        << step.what << ": " << text_of("[data-testid=zoom-percent]");
    const double left = step.pivot_x + (start[0] - step.pivot_x) * step.zoom;
    const double top = step.pivot_y + (start[1] - step.pivot_y) * step.zoom;
    EXPECT_TRUE(canvas_wait("((r) => Math.abs(r.left - " + std::to_string(left) + ") < 1 && Math.abs(r.top - " +
                            std::to_string(top) + ") < 1 && Math.abs(r.width - " + std::to_string(start[2] * step.zoom) +
                            ") < 1)(topRect(canvasDoc().querySelector('[data-block-id=\"navigate-2\"]')))", 3s))
        << step.what << ": the card is at " << json::Value(card_rect("navigate-2")).dump() << ", not " << left << "," << top;
  }
}

// Real clicks on two connectors of a panned canvas join the blocks: the pending line runs from
// 10 px outside the first card to the pointer, and the edge from there to 10 px outside the other.
TEST_F(CanvasE2E, RealClicksOnConnectorsOfAPannedCanvasDrawTheLinesWhereThePointerAndCardsAre) {
  start_app();
  const std::string project = open_new_project("Real clicks");
  store_canvas(project, {{"navigate-1", 60, 60}, {"navigate-2", 420, 260}}, {});
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === 2"));
  const std::vector<double> unpanned = card_rect("navigate-1");
  ASSERT_EQ(unpanned.size(), 4u);
  const std::vector<int> from = empty_spot(70, 45);
  ASSERT_EQ(from.size(), 2u);
  drag(from[0], from[1], from[0] + 70, from[1] + 45);
  ASSERT_TRUE(canvas_wait("Math.abs(topRect(canvasDoc().querySelector('[data-block-id=\"navigate-1\"]')).left - " +
                          std::to_string(unpanned[0] + 70) + ") < 0.5"));

  click_connector_for_real("navigate-1", "right");
  ASSERT_TRUE(canvas_wait("!!canvasDoc().querySelector('[data-pending-line]')"));
  const std::vector<int> hover = empty_spot(0, 0);
  ASSERT_EQ(hover.size(), 2u);
  move_pointer(hover[0], hover[1]);
  const json::Value pending = pending_line_to(hover[0], hover[1]);
  ASSERT_TRUE(pending.is_array());
  EXPECT_NEAR(pending[1][0].get<double>(), hover[0], 1.5) << pending.dump();
  EXPECT_NEAR(pending[1][1].get<double>(), hover[1], 1.5) << pending.dump();
  const std::vector<double> start = card_rect("navigate-1");
  ASSERT_EQ(start.size(), 4u);
  EXPECT_NEAR(pending[0][0].get<double>(), start[0] + start[2] + 10, 1.5) << pending.dump() << json::Value(start).dump();
  EXPECT_NEAR(pending[0][1].get<double>(), start[1] + start[3] / 2, 1.5) << pending.dump() << json::Value(start).dump();

  click_connector_for_real("navigate-2", "left");
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-edge-line]').length === 1"));
  EXPECT_FALSE(pending_line());
  driver_.run_async("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
  const json::Value edge = line_ends("[data-edge-line]");
  const std::vector<double> a = card_rect("navigate-1"), b = card_rect("navigate-2");
  ASSERT_TRUE(edge.is_array() && a.size() == 4 && b.size() == 4) << edge.dump();
  EXPECT_NEAR(edge[0][0].get<double>(), a[0] + a[2] + 10, 1.5) << edge.dump() << json::Value(a).dump();
  EXPECT_NEAR(edge[0][1].get<double>(), a[1] + a[3] / 2, 1.5) << edge.dump() << json::Value(a).dump();
  EXPECT_NEAR(edge[1][0].get<double>(), b[0] - 10, 1.5) << edge.dump() << json::Value(b).dump();
  EXPECT_NEAR(edge[1][1].get<double>(), b[1] + b[3] / 2, 1.5) << edge.dump() << json::Value(b).dump();
}

// A loop's back edge keeps its dashes flowing, and that alone must cost the program little.
TEST_F(CanvasE2E, LoopCanvasAtRestUsesLittleProcessor) {
  start_app();
  const std::string project = open_new_project("Loop at rest");
  store_canvas(project, {{"navigate-1", 100, 100}, {"navigate-2", 400, 100}, {"navigate-3", 250, 300}},
               {{"navigate-1", "right", "navigate-2", "left"},
                {"navigate-2", "right", "navigate-3", "left"},
                {"navigate-3", "right", "navigate-1", "left"}});
  ASSERT_TRUE(canvas_wait("!!canvasDoc().querySelector('[data-back-edge]')"));
  EXPECT_NE(canvas_run("const line = canvasDoc().querySelector('[data-back-edge] [data-edge-line]');"
                       "return line.ownerDocument.defaultView.getComputedStyle(line).animationName;"),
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

// The canvas area of a window wider than the content's least size (4,096 px) on a 5K screen:
// the layer is drawn where the pointer maths put it, the grid reaches the area's right edge, a
// wheel notch zooms about the pointer and a connector click draws the line from the connector.
TEST_F(CanvasE2E, AWindowWiderThanTheCanvasContentKeepsThePointerAndTheLayerTogether) {
  screen_ = "5120x1440x24";
  start_app();
  resize_window(5120, 1440);
  const std::string project = open_new_project("Wide");
  store_canvas(project, {{"navigate-1", 4300, 200}, {"navigate-2", 4400, 500}, {"navigate-3", 60, 60}},
               {{"navigate-1", "right", "navigate-2", "left"}});
  const auto [ax, ay] = area_origin();
  ASSERT_GT(driver_.run_sync("return document.querySelector('[data-testid=canvas-area]').clientWidth;").get<int>(), 4096 + 400);

  // At pan (0, 0) a card's top left is its position from the area's.
  for (const auto& [block, x, y] : {std::tuple{"navigate-1", 4300, 200}, std::tuple{"navigate-3", 60, 60}}) {
    const std::vector<double> r = card_rect(block);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NEAR(r[0], ax + x, 0.5) << block;
    EXPECT_NEAR(r[1], ay + y, 0.5) << block;
  }

  // Grid lines every 20 px from the area's left edge, past 4,096 px too: a row between two
  // horizontal lines is brighter on a vertical line than mid-cell.
  {
    std::this_thread::sleep_for(400ms);
    const auto shot = testing::decode_png(driver_.screenshot_png());
    ASSERT_TRUE(shot.has_value());
    const int left = static_cast<int>(std::ceil(ax)), row = static_cast<int>(std::ceil(ay)) + 10;
    for (int x : {100, 2000, 4200, 4400, 4600}) {
      const testing::Rgba on = shot->at(left + x, row), off = shot->at(left + x + 10, row);
      EXPECT_GT(on.r + on.g + on.b, off.r + off.g + off.b) << "no grid line at " << x << " px of the area";
    }
  }

  // The pending line runs from 10 px right of the card to the pointer. (Measured at zoom 1:
  // WebKit's SVG screen matrix leaves out the layer's scale.)
  click_connector_for_real("navigate-1", "right");
  ASSERT_TRUE(canvas_wait("!!canvasDoc().querySelector('[data-pending-line]')"));
  const int hx = static_cast<int>(ax) + 4450, hy = static_cast<int>(ay) + 110;
  move_pointer(hx, hy);
  const json::Value pending = pending_line_to(hx, hy);
  ASSERT_TRUE(pending.is_array());
  EXPECT_NEAR(pending[1][0].get<double>(), hx, 1.5) << pending.dump();
  EXPECT_NEAR(pending[1][1].get<double>(), hy, 1.5) << pending.dump();
  const std::vector<double> from = card_rect("navigate-1");
  ASSERT_EQ(from.size(), 4u);
  EXPECT_NEAR(pending[0][0].get<double>(), from[0] + from[2] + 10, 1.5) << pending.dump() << json::Value(from).dump();
  EXPECT_NEAR(pending[0][1].get<double>(), from[1] + from[3] / 2, 1.5) << pending.dump() << json::Value(from).dump();

  // A wheel notch far right holds the point under the pointer in place.
  const std::vector<double> start = card_rect("navigate-2");
  ASSERT_EQ(start.size(), 4u);
  const int px = static_cast<int>(ax) + 4500, py = static_cast<int>(ay) + 400;
  wheel_notch(px, py, -100);
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=zoom-percent]').textContent === '110%'", 3s));
  const double left = px + (start[0] - px) * 1.1, top = py + (start[1] - py) * 1.1;
  EXPECT_TRUE(canvas_wait("((r) => Math.abs(r.left - " + std::to_string(left) + ") < 1 && Math.abs(r.top - " + std::to_string(top) +
                          ") < 1)(topRect(canvasDoc().querySelector('[data-block-id=\"navigate-2\"]')))", 3s))
      << "the card is at " << json::Value(card_rect("navigate-2")).dump() << ", not " << left << "," << top;
}

// The pointer over an edge turns it white, its arrowhead included, and leaving gives the
// arrowhead its colour back; read from screenshots of the window.
TEST_F(CanvasE2E, AHoveredEdgeIsWhiteToTheTipOfItsArrowhead) {
  start_app();
  const std::string project = open_new_project("Hover");
  store_canvas(project, {{"navigate-1", 60, 60}, {"navigate-2", 460, 60}, {"navigate-3", 60, 300}, {"navigate-4", 460, 300}},
               {{"navigate-1", "right", "navigate-2", "left"}, {"navigate-3", "right", "navigate-4", "left"}});
  const json::Value lines = canvas_run(R"JS(
    return [...canvasDoc().querySelectorAll('[data-edge-line]')].map((p) => {
      const m = p.getScreenCTM(), o = frameOffset(p), n = p.getTotalLength();
      return [0.5, 1].map((f) => { const q = p.getPointAtLength(n * f); return [q.x * m.a + q.y * m.c + m.e + o.x, q.x * m.b + q.y * m.d + m.f + o.y]; });
    });)JS");
  ASSERT_EQ(lines.size(), 2u) << lines.dump();
  // Inside the arrowhead, which points right along the line: off the line itself and inside
  // the triangle at either width.
  auto arrowhead = [&](int i, const testing::PngImage& shot) {
    const int x = static_cast<int>(std::lround(lines[i][1][0].get<double>())), y = static_cast<int>(std::lround(lines[i][1][1].get<double>()));
    return std::vector<testing::Rgba>{shot.at(x - 6, y - 1), shot.at(x - 6, y + 1), shot.at(x - 3, y - 1), shot.at(x - 3, y + 1)};
  };
  auto white = [](const testing::Rgba& c) { return c.r > 220 && c.g > 220 && c.b > 220; };
  auto blue = [](const testing::Rgba& c) { return c.b > 150 && c.b - c.r > 100; };
  auto show = [](const std::vector<testing::Rgba>& px) {
    std::string out;
    for (const auto& c : px) out += "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ") ";
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    const int x = static_cast<int>(lines[0][0][0].get<double>()), y = static_cast<int>(lines[0][0][1].get<double>());
    move_pointer(x, y);
    ASSERT_TRUE(canvas_wait("canvasDoc().querySelector('[data-edge-line]').getAttribute('stroke') === '#ffffff'", 3s));
    std::this_thread::sleep_for(300ms);  // past the line's easing
    auto shot = testing::decode_png(driver_.screenshot_png());
    ASSERT_TRUE(shot.has_value());
    for (const auto& c : arrowhead(0, *shot)) EXPECT_TRUE(white(c)) << "hovered, round " << round << ": " << show(arrowhead(0, *shot));
    for (const auto& c : arrowhead(1, *shot)) EXPECT_TRUE(blue(c)) << "not hovered, round " << round << ": " << show(arrowhead(1, *shot));

    // Off the edge, onto the empty canvas: blue again.
    move_pointer(x, y + 120);
    ASSERT_TRUE(canvas_wait("canvasDoc().querySelector('[data-edge-line]').getAttribute('stroke') !== '#ffffff'", 3s));
    std::this_thread::sleep_for(300ms);
    shot = testing::decode_png(driver_.screenshot_png());
    ASSERT_TRUE(shot.has_value());
    for (const auto& c : arrowhead(0, *shot)) EXPECT_TRUE(blue(c)) << "left, round " << round << ": " << show(arrowhead(0, *shot));
  }
}

// At the window's smallest size, the menu of an edge 20 px from the window's right edge opens
// whole inside the window, and its button deletes the edge.
TEST_F(CanvasE2E, TheEdgeMenuOpensInsideTheWindowNearItsEdge) {
  start_app();
  resize_window(1024, 640);
  const std::string project = open_new_project("Edge menu");
  const auto [ax, ay] = area_origin();
  // A vertical edge from one card's bottom to the top of the card below, 20 px from the right.
  const int x = 1024 - 20 - static_cast<int>(std::lround(ax)) - 88;
  store_canvas(project, {{"navigate-1", x, 40}, {"navigate-2", x, 300}}, {{"navigate-1", "bottom", "navigate-2", "top"}});
  const json::Value edge = line_ends("[data-edge-line]");
  ASSERT_TRUE(edge.is_array());
  const double ex = edge[0][0].get<double>(), ey = (edge[0][1].get<double>() + edge[1][1].get<double>()) / 2;
  ASSERT_NEAR(ex, 1024 - 20, 1.5) << edge.dump();
  pointer(json::Value::array({{{"type", "pointerMove"}, {"duration", 0}, {"x", static_cast<int>(std::lround(ex))}, {"y", static_cast<int>(std::lround(ey))}},
                              {{"type", "pointerDown"}, {"button", 0}},
                              {{"type", "pointerUp"}, {"button", 0}}}));
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=delete-connection]')", 3s));
  const json::Value menu = driver_.run_sync(
      "const r = document.querySelector('[data-testid=delete-connection]').parentElement.getBoundingClientRect();"
      "return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight];");
  EXPECT_GE(menu[0].get<double>(), 0) << menu.dump();
  EXPECT_GE(menu[1].get<double>(), 0) << menu.dump();
  EXPECT_LE(menu[2].get<double>(), menu[4].get<double>()) << menu.dump();
  EXPECT_LE(menu[3].get<double>(), menu[5].get<double>()) << menu.dump();
  // Still above the click point, as far in the open.
  EXPECT_NEAR(menu[3].get<double>(), ey - 8, 1.5) << menu.dump();
  click_text("[data-testid=delete-connection]", "Delete Connection");
  EXPECT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-edge-line]').length === 0", 3s));
}

// A reload of the canvas frame alone (its own document reloaded) leaves a working canvas: the
// cards and edges are drawn again at once, and pans and zooms move them as before.
TEST_F(CanvasE2E, AReloadedCanvasFrameDrawsTheCanvasAgain) {
  start_app();
  const std::string project = open_new_project("Frame reload");
  store_canvas(project, {{"navigate-1", 60, 60}, {"navigate-2", 360, 60}, {"navigate-3", 210, 260}},
               {{"navigate-1", "right", "navigate-2", "left"}, {"navigate-2", "bottom", "navigate-3", "top"}});
  const std::vector<double> before = card_rect("navigate-2");
  ASSERT_EQ(before.size(), 4u);
  driver_.run_sync(
      "const f = document.querySelector('[data-testid=canvas-frame]'); window.__oldCanvas = f.contentDocument;"
      "f.contentWindow.location.reload();");
  EXPECT_TRUE(canvas_wait("canvasDoc() !== window.__oldCanvas && canvasDoc().querySelectorAll('[data-block-id]').length === 3 && "
                          "canvasDoc().querySelectorAll('[data-edge-line]').length === 2",
                          2s))
      << canvas_run("return canvasDoc().documentElement.outerHTML.slice(0, 300);").dump();
  // Drawn as before: in place, styled, and nothing of the page itself in the frame.
  const std::vector<double> after = card_rect("navigate-2");
  ASSERT_EQ(after.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(after[i], before[i], 0.5) << json::Value(after).dump();
  EXPECT_EQ(canvas_run("const c = canvasDoc().querySelector('[data-block-id]');"
                       "return c.ownerDocument.defaultView.getComputedStyle(c).backgroundColor;"),
            "rgb(30, 30, 30)");
  EXPECT_EQ(canvas_run("return !!canvasDoc().querySelector('[data-testid=header-title]');"), false);

  const std::vector<int> from = empty_spot(60, 40);
  ASSERT_EQ(from.size(), 2u);
  drag(from[0], from[1], from[0] + 60, from[1] + 40);
  EXPECT_TRUE(canvas_wait("((r) => Math.abs(r.left - " + std::to_string(before[0] + 60) + ") < 0.5 && Math.abs(r.top - " +
                          std::to_string(before[1] + 40) + ") < 0.5)(topRect(canvasDoc().querySelector('[data-block-id=\"navigate-2\"]')))",
                          3s))
      << json::Value(card_rect("navigate-2")).dump();
  wheel_notch(from[0], from[1], -100);
  EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-testid=zoom-percent]').textContent === '110%'", 3s));
  EXPECT_TRUE(canvas_wait("Math.abs(topRect(canvasDoc().querySelector('[data-block-id=\"navigate-2\"]')).width - " +
                          std::to_string(before[2] * 1.1) + ") < 1", 3s))
      << json::Value(card_rect("navigate-2")).dump();
}

// What a right click offers, read from the shell (which prints each menu under automation) and
// from the X server (whether a menu window opened).
struct RightClickMenu {
  std::string line;  // as the shell printed it
  std::vector<std::string> kept, dropped;
  bool shown = false;
};

std::vector<std::string> split_labels(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(" | ", at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 3;
  }
  return out;
}

class RightClickE2E : public CanvasE2E {
 protected:
  // A right click at the window point through the X server, as a user's; the menu is closed
  // again when one opened.
  RightClickMenu right_click(int x, int y) {
    RightClickMenu menu;
    XScreen screen(driver_.display());
    EXPECT_TRUE(screen.open());
    const std::vector<ScreenBox> windows = screen.top_windows();
    EXPECT_EQ(windows.size(), 1u);
    if (windows.empty()) return menu;
    const std::size_t seen = program_output().size();
    const testing::Finished clicked =
        driver_.xdotool({"mousemove", std::to_string(windows[0].x + x), std::to_string(windows[0].y + y), "click", "3"});
    EXPECT_TRUE(clicked.started && !clicked.timed_out);
    std::string line;
    for (int i = 0; i < 100 && line.empty(); ++i) {
      const std::string out = program_output();
      const std::size_t at = out.find("context menu: kept ", seen);
      const std::size_t end = at == std::string::npos ? at : out.find('\n', at);
      if (end != std::string::npos) line = out.substr(at, end - at);
      else std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(line.empty()) << "no menu asked for at " << x << "," << y;
    menu.line = line;
    const std::size_t dropped = line.find("; dropped ");
    if (dropped == std::string::npos) return menu;
    menu.kept = split_labels(line.substr(19, dropped - 19));
    menu.dropped = split_labels(line.substr(dropped + 10));
    for (int i = 0; i < 20 && !menu.shown; ++i) {
      std::this_thread::sleep_for(50ms);
      menu.shown = screen.top_windows().size() > windows.size();
    }
    if (menu.shown) {
      driver_.xdotool({"key", "Escape"});
      for (int i = 0; i < 40 && screen.top_windows().size() > windows.size(); ++i) std::this_thread::sleep_for(50ms);
    }
    return menu;
  }

  std::vector<int> middle_of(const std::string& rect) {
    const json::Value r = canvas_run("const r = " + rect + "; return [Math.round((r.left + r.right) / 2), Math.round((r.top + r.bottom) / 2)];");
    return r.is_array() ? std::vector<int>{r[0].get<int>(), r[1].get<int>()} : std::vector<int>{};
  }
};

bool navigation(const std::string& label) {
  for (const char* word : {"Back", "Forward", "Stop", "Reload", "Frame", "Window", "Open", "Inspect", "Download"}) {
    if (label.find(word) != std::string::npos) return true;
  }
  return false;
}

// The empty canvas, a card and the sidebar offer nothing, so no menu opens; a text field keeps
// its editing items. No menu offers page navigation.
TEST_F(RightClickE2E, RightClicksOfferNoPageNavigation) {
  if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  start_app();
  const std::string project = open_new_project("Right click");
  store_canvas(project, {{"navigate-1", 60, 60}, {"navigate-2", 360, 60}}, {{"navigate-1", "right", "navigate-2", "left"}});
  const std::vector<int> empty = empty_spot(0, 0);
  ASSERT_EQ(empty.size(), 2u);
  const std::vector<int> card = middle_of("topRect(canvasDoc().querySelector('[data-block-id=\"navigate-1\"]'))");
  // The projects' heading: over a button (a project's entry) WebKit offers nothing at all.
  const std::vector<int> sidebar = middle_of("document.querySelector('[data-testid=projects-group]').firstElementChild.getBoundingClientRect()");
  ASSERT_EQ(card.size(), 2u);
  ASSERT_EQ(sidebar.size(), 2u);
  for (const auto& [where, at] : {std::pair{"the empty canvas", empty}, std::pair{"a card", card}, std::pair{"the sidebar", sidebar}}) {
    const RightClickMenu menu = right_click(at[0], at[1]);
    EXPECT_TRUE(menu.kept.empty()) << where << ": " << json::Value(menu.kept).dump();
    EXPECT_FALSE(menu.shown) << where;
    // WebKit offered its page items there, and they were taken out.
    EXPECT_TRUE(std::any_of(menu.dropped.begin(), menu.dropped.end(), [](const std::string& l) { return l == "Reload"; }))
        << where << ": " << menu.line;
  }
  // The page still works after those clicks: nothing was reloaded, and the canvas is whole.
  EXPECT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-edge-line]').length === 1"));

  open_config("navigate-1");
  const std::vector<int> field = middle_of(
      "document.getElementById([...document.querySelectorAll('[data-testid=block-config-dialog] label')]"
      ".find((l) => l.textContent === 'Target URL *').htmlFor).getBoundingClientRect()");
  ASSERT_EQ(field.size(), 2u);
  const RightClickMenu menu = right_click(field[0], field[1]);
  EXPECT_TRUE(menu.shown);
  EXPECT_TRUE(std::find(menu.kept.begin(), menu.kept.end(), "Paste") != menu.kept.end()) << json::Value(menu.kept).dump();
  for (const auto& label : menu.kept) EXPECT_FALSE(navigation(label)) << label;
  EXPECT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=block-config-dialog]')"));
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
