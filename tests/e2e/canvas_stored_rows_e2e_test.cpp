// Canvases whose stored rows are larger than the page makes them: a configuration an earlier
// build stored deeper than a save may carry today, and titles megabytes long from an import.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "db/db_helpers.h"
#include "db/invoke_session.h"
#include "e2e/page_fixture.h"

namespace gleanary::e2e {
namespace {
using namespace std::chrono_literals;
using db::test::nested;

std::string quoted(const std::string& text) { return json::Value(text).dump(); }

// Stores a project of cards in a row through the page's bridge, their titles and descriptions
// made in the page by the JS expressions `title` and `description` of the card's index i.
std::string store_project_script(const std::string& name, int count, const std::string& title,
                                 const std::string& description) {
  return R"JS((async () => {
    const invoke = window.__GLEANARY_INTERNALS__.invoke;
    const project = await invoke('create_project', { request: { name: )JS" + quoted(name) + R"JS(, color: 'bg-[#4589ff]', workspace_id: null } });
    const stamp = '2025-01-01T00:00:00.000Z';
    const rows = [...Array()JS" + std::to_string(count) + R"JS().keys()].map((i) => ({ id: `navigate-${i + 1}-db-${project.id}`,
      project_id: project.id, block_id: `navigate-${i + 1}`, block_type: 'process', title: )JS" + title + R"JS(,
      description: )JS" + description + R"JS(, position_x: 60 + i * 300, position_y: 80,
      config: JSON.stringify({ url: `https://example.com/${i}` }), created_at: stamp, updated_at: stamp }));
    await invoke('save_project_canvas', { projectId: project.id, blocks: rows, connections: [] });
    return project.id;
  })())JS";
}

class CanvasStoredRowsE2E : public PageE2E {
 protected:
  std::string store_project(const std::string& name, int count, const std::string& title,
                            const std::string& description) {
    const json::Value id = driver_.run_async(store_project_script(name, count, title, description));
    EXPECT_TRUE(id.contains("ok")) << id.dump().substr(0, 500);
    return id.value("ok", "");
  }

  db::Connection database() { return db::test::open_file(db::test::database_file(home_.data_home())); }

  // Opens the project from the sidebar; the seconds until its cards, the first showing
  // `first_card`, are laid out.
  double open_from_sidebar(const std::string& name, int cards, const std::string& first_card) {
    const std::string entry = "[...document.querySelectorAll('[data-testid=project-entry] button')].find((b) => b.textContent.includes(" +
                              quoted(name) + "))";
    EXPECT_TRUE(driver_.wait_for("!!" + entry));
    const auto start = std::chrono::steady_clock::now();
    driver_.run_sync(entry + ".click();");
    EXPECT_TRUE(canvas_wait("document.querySelector('[data-testid=header-title]')?.textContent === " + quoted(name) +
                                " && canvasDoc().querySelector('[data-block-id]')?.textContent.includes(" + quoted(first_card) +
                                ") && [...canvasDoc().querySelectorAll('[data-block-id]')].filter((c) => c.getBoundingClientRect().width > 0)"
                                ".length === " + std::to_string(cards),
                            180s))
        << name;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Drags the card by its body, (dx, dy) window pixels.
  void drag_card(const std::string& block, int dx, int dy) {
    const json::Value r = canvas_run("const r = topRect(canvasDoc().querySelector('[data-block-id=" + quoted(block) +
                                     "]')); return [Math.round(r.left + 40), Math.round(r.top + r.height / 2)];");
    ASSERT_TRUE(r.is_array()) << r.dump();
    const int x = r[0].get<int>(), y = r[1].get<int>();
    drag(x, y, x + dx, y + dy);
  }

  std::string stored(const std::string& query) {
    auto c = database();
    return db::test::value(c, query);
  }
};

// A project whose block an earlier build stored with a configuration deeper than a save may
// carry today still saves: a moved card is stored and kept across a restart, the configuration
// as it was. A save the store refuses shows on the toolbar, not only in the console.
TEST_F(CanvasStoredRowsE2E, ACanvasHoldingAConfigTooDeepForTodaySavesItsOtherEdits) {
  start_app();
  const std::string project = store_project("Deep", 2, "`Step ${i + 1}`", "'Go to a URL'");
  const std::string deep = R"({"url":"https://example.com/0","deep":)" + nested(200) + "}";
  {
    auto c = database();
    db::test::exec(c, "UPDATE project_blocks SET config = '" + deep + "' WHERE block_id = 'navigate-1'");
  }
  const std::string row = "FROM project_blocks WHERE block_id = 'navigate-1' AND project_id = '" + project + "'";
  const std::string x_before = stored("SELECT position_x " + row);

  driver_.run_sync("localStorage.setItem('activeProjectId', " + quoted(project) + ");");
  reload_page();
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === 2"));
  drag_card("navigate-1", 120, 60);
  // The save follows two seconds after the last change.
  for (int i = 0; i < 100 && stored("SELECT position_x " + row) == x_before; ++i) std::this_thread::sleep_for(100ms);
  const std::string x_after = stored("SELECT position_x " + row);
  EXPECT_NE(x_after, x_before);
  EXPECT_FALSE(driver_.run_sync("return !!document.querySelector('[data-testid=save-error]');").get<bool>());

  restart_app();
  const json::Value details = native_ok("get_project_with_details", {{"id", project}});
  ASSERT_TRUE(details.contains("blocks")) << details.dump().substr(0, 300);
  int found = 0;
  for (const auto& block : details["blocks"]) {
    if (block["block_id"] != "navigate-1") continue;
    ++found;
    EXPECT_EQ(block["position_x"].get<double>(), std::stod(x_after));
    EXPECT_EQ(block["config"], deep);
  }
  EXPECT_EQ(found, 1);

  // The project goes from under the open canvas: the next save is refused, and says so.
  driver_.run_sync("localStorage.setItem('activeProjectId', " + quoted(project) + ");");
  reload_page();
  ASSERT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === 2"));
  native_ok("delete_project", {{"id", project}});
  drag_card("navigate-2", 40, 40);
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=save-error]')", 15s));
  const json::Value alert = driver_.run_sync(
      "const e = document.querySelector('[data-testid=save-error]'); const r = e.getBoundingClientRect();"
      "return { role: e.getAttribute('role'), text: e.textContent, shown: r.width > 0 && r.height > 0 };");
  EXPECT_EQ(alert["role"], "alert");
  EXPECT_TRUE(alert["shown"].get<bool>()) << alert.dump();
  EXPECT_EQ(alert["text"].get<std::string>().rfind("Canvas not saved: ", 0), 0u) << alert.dump();
}

// Titles of 10 MB, as an import can carry, open in about the time of a plain project's; the
// card shows only their start, and the export carries them whole.
TEST_F(CanvasStoredRowsE2E, CardsWithTitlesMegabytesLongOpenAtOnceAndExportWhole) {
  start_app();
  constexpr int kLong = 10 * 1024 * 1024;
  constexpr int kLongDescription = 1024 * 1024;
  const std::string long_title = "`Card ${i + 1} ` + 'x'.repeat(" + std::to_string(kLong) + ")";
  const std::string plain = store_project("Plain", 2, "`Step ${i + 1}`", "'Go to a URL'");
  const std::string big = store_project("Long titles", 2, long_title, "i === 0 ? 'd'.repeat(" + std::to_string(kLongDescription) + ") : ''");
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(big.empty());
  reload_page();

  const double plain_first = open_from_sidebar("Plain", 2, "Step 1");
  const double long_open = open_from_sidebar("Long titles", 2, "Card 1 xxx");
  const double plain_again = open_from_sidebar("Plain", 2, "Step 1");
  const double long_again = open_from_sidebar("Long titles", 2, "Card 1 xxx");
  std::cout << "open plain " << plain_first << " s, long titles " << long_open << " s, plain again " << plain_again
            << " s, long titles again " << long_again << " s\n";
  // Drawn whole, these took 26 s and more, and going back to the plain project 40 s.
  EXPECT_LT(long_open, plain_first + 10.0);
  EXPECT_LT(long_again, plain_again + 10.0);
  EXPECT_LT(plain_again, 10.0);

  const json::Value shown = canvas_run(
      "return [...canvasDoc().querySelectorAll('[data-block-id]')].map((c) => ({ id: c.dataset.blockId, length: "
      "c.textContent.length, text: c.textContent.slice(0, 40) }));");
  ASSERT_TRUE(shown.is_array() && shown.size() == 2) << shown.dump();
  for (const auto& card : shown) {
    EXPECT_LT(card["length"].get<int>(), 1000) << card.dump();
    EXPECT_NE(card["text"].get<std::string>().find("Card "), std::string::npos) << card.dump();
  }

  // The configuration dialog names the block by the start of its title.
  const std::string card = "canvasDoc().querySelector('[data-block-id=\"navigate-1\"]')";
  canvas_run("const card = " + card + "; fire(card, 'MouseEvent', 'mouseover', { bubbles: true, relatedTarget: card.ownerDocument.body });");
  ASSERT_TRUE(canvas_wait("!!" + card + ".querySelector('[aria-label=\"Configure block\"]')"));
  const auto asked = std::chrono::steady_clock::now();
  canvas_run(card + ".querySelector('[aria-label=\"Configure block\"]').click();");
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=block-config-dialog]')"));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 5.0);
  const json::Value dialog = driver_.run_sync("return document.querySelector('[data-testid=block-config-dialog]').textContent.length;");
  EXPECT_LT(dialog.get<int>(), 5000);
  click_text("[data-testid=block-config-dialog] button", "Cancel");
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[data-testid=block-config-dialog]')"));

  // The stored rows and the export keep every character, after the canvas has saved itself.
  std::this_thread::sleep_for(2500ms);
  const json::Value exported = driver_.run_async(
      "window.__GLEANARY_INTERNALS__.invoke('export_project', { projectId: " + quoted(big) + " }).then((e) => "
      "e.blocks.map((b) => ({ id: b.block_id, title: b.title.length, whole: b.title === `Card ${b.block_id.slice(9)} ` + "
      "'x'.repeat(" + std::to_string(kLong) + "), description: b.description.length })))");
  ASSERT_TRUE(exported.contains("ok")) << exported.dump().substr(0, 300);
  ASSERT_EQ(exported["ok"].size(), 2u) << exported.dump();
  for (const auto& b : exported["ok"]) {
    EXPECT_TRUE(b["whole"].get<bool>()) << b.dump();
    EXPECT_EQ(b["description"].get<int>(), b["id"] == "navigate-1" ? kLongDescription : 0) << b.dump();
  }
  EXPECT_EQ(stored("SELECT group_concat(length(title), ',') FROM (SELECT title FROM project_blocks WHERE project_id = '" + big +
                   "' ORDER BY block_id)"),
            std::to_string(kLong + 7) + "," + std::to_string(kLong + 7));
}

}  // namespace
}  // namespace gleanary::e2e
