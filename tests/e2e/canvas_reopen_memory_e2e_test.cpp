// A canvas closed by opening another project is collected by the web process on its own: the
// script engine alone would keep the old cards, already in its old generation, until its heap
// grew near the next full collection, holding the native memory behind them.
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "e2e/page_fixture.h"

namespace gleanary::e2e {
namespace {
using namespace std::chrono_literals;

std::string quoted(const std::string& text) { return json::Value(text).dump(); }

// Stores a project of `blocks` cards in rows, each joined to the next.
constexpr const char* kStoreProject = R"JS(
  const [name, blocks] = arguments;
  const invoke = window.__GLEANARY_INTERNALS__.invoke;
  const project = await invoke('create_project', { request: { name, color: 'bg-[#4589ff]', workspace_id: null } });
  const stamp = '2025-01-01T00:00:00.000Z';
  const id = (i) => `navigate-${name.replace(/\W/g, '')}-${i}`;
  const rows = [...Array(blocks).keys()].map((i) => ({ id: `${id(i)}-db`, project_id: project.id,
    block_id: id(i), block_type: 'process', title: `Step ${i}`, description: 'Go to a URL',
    position_x: (i % 10) * 240, position_y: Math.floor(i / 10) * 140,
    config: JSON.stringify({ url: `https://example.com/${i}` }), created_at: stamp, updated_at: stamp }));
  const connections = rows.slice(1).map((_, i) => ({ id: `conn-${project.id}-${i}`, project_id: project.id,
    from_block_id: id(i), from_connector_id: 'right', to_block_id: id(i + 1), to_connector_id: 'left',
    created_at: stamp }));
  await invoke('save_project_canvas', { projectId: project.id, blocks: rows, connections });
  return project.id;
)JS";

// Young-generation collections until the cards have outlived several: they are then in the
// old generation, where only a full collection looks. The kept ballast gives the script heap
// the size of a large project's, which the engine only collects whole when it has grown well
// past it.
constexpr const char* kAgeTheCards = R"JS(
  window.__ballast = Array.from({ length: 600000 }, (_, i) => ({ i, text: 'kept ' + i }));
  const cards = document.querySelector('[data-testid=canvas-frame]').contentDocument;
  window.__oldCards = [...cards.querySelectorAll('[data-block-id]')].map((e) => new WeakRef(e));
  for (let round = 0; round < 8; round++) {
    let litter = [];
    for (let i = 0; i < 200000; i++) litter.push({ i, text: 'x' + i });
    litter = null;
    await new Promise((r) => setTimeout(r, 20));
  }
  return window.__oldCards.length;
)JS";

// The engine also collects its whole heap on its own once the page has been idle for a few
// seconds. That timer is pushed far past the test's wait, so only the collection asked for
// on the switch can clear the old cards in time; the program reads the setting at start.
class EngineIdleCollectionOff {
 public:
  EngineIdleCollectionOff() {
    if (const char* v = std::getenv(kName)) old_ = v;
    setenv(kName, "0.000000001", 1);
  }
  ~EngineIdleCollectionOff() {
    if (old_) setenv(kName, old_->c_str(), 1);
    else unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "JSC_percentCPUPerMBForFullTimer";
  std::optional<std::string> old_;
};

// Pointer moves over the canvas every 50 ms until `window.__moving` is cleared: a user at work.
constexpr const char* kKeepMoving = R"JS(
  const doc = document.querySelector('[data-testid=canvas-frame]').contentDocument;
  window.__moving = setInterval(() => {
    doc.body.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 200, clientY: 200 }));
  }, 50);
)JS";

class CanvasReopenMemoryE2E : public PageE2E {
 protected:
  EngineIdleCollectionOff idle_collection_off_;

  std::string store_project(const std::string& name, int blocks) {
    json::Value id = driver_.run_async("(async function() {" + std::string(kStoreProject) + "})(" +
                                       quoted(name) + ", " + std::to_string(blocks) + ")");
    EXPECT_TRUE(id.contains("ok")) << id.dump();
    return id.value("ok", "");
  }

  void open_from_sidebar(const std::string& name, int cards) {
    const std::string entry = "[...document.querySelectorAll('[data-testid=project-entry] button')].find((b) => b.textContent.includes(" +
                              quoted(name) + "))";
    ASSERT_TRUE(driver_.wait_for("!!" + entry));
    driver_.run_sync(entry + ".click();");
    ASSERT_TRUE(canvas_wait("document.querySelector('[data-testid=header-title]')?.textContent === " + quoted(name) +
                            " && canvasDoc().querySelectorAll('[data-block-id]').length === " + std::to_string(cards)));
  }

  void age_the_cards(int cards) {
    json::Value aged = driver_.run_async("(async function() {" + std::string(kAgeTheCards) + "})()");
    ASSERT_EQ(aged.value("ok", json::Value()), cards) << aged.dump();
  }

  int old_cards_kept() {
    const json::Value kept = driver_.run_sync("return window.__oldCards.filter((r) => r.deref() !== undefined).length;");
    return kept.is_number() ? kept.get<int>() : -1;
  }
};

TEST_F(CanvasReopenMemoryE2E, TheClosedCanvasIsCollectedAfterEachSwitchWithoutThePageAsking) {
  start_app();
  store_project("Large canvas", 120);
  store_project("Small canvas", 2);
  reload_page();
  // The second round shows the window still tells a switch back from a reload of the same canvas.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    open_from_sidebar("Large canvas", 120);
    age_the_cards(120);

    open_from_sidebar("Small canvas", 2);
    // Nothing in the page allocates enough for the engine to collect its old generation by
    // itself; only the web process's own collection clears these.
    EXPECT_TRUE(driver_.wait_for("window.__oldCards.every((r) => r.deref() === undefined)", 20s))
        << old_cards_kept();
  }
}

// The release holds the page for a moment, so it waits for the user to stop: while the pointer
// keeps moving, well past the wait after a switch, the old cards stay; once it rests they go.
TEST_F(CanvasReopenMemoryE2E, TheCollectionWaitsUntilTheUserStops) {
  start_app();
  store_project("Large canvas", 120);
  store_project("Small canvas", 2);
  reload_page();
  open_from_sidebar("Large canvas", 120);
  age_the_cards(120);
  open_from_sidebar("Small canvas", 2);
  driver_.run_sync(kKeepMoving);
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(old_cards_kept(), 120);
  driver_.run_sync("clearInterval(window.__moving);");
  EXPECT_TRUE(driver_.wait_for("window.__oldCards.every((r) => r.deref() === undefined)", 20s)) << old_cards_kept();
}

}  // namespace
}  // namespace gleanary::e2e
