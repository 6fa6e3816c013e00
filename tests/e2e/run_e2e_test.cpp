// The whole road of a run in the real window: Run in the toolbar, the executor driving headless
// Chromium on loopback pages, the progress shown as it arrives, the results window, the run
// record and the stored data; End during a run; a window killed during a run.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/page_fixture.h"
#include "support/browser_processes.h"
#include "support/loopback_server.h"

namespace gleanary::e2e {
namespace {
using namespace std::chrono_literals;

// The JSON form of a string also reads as a JavaScript string literal, so an id can be spliced
// into a script without a quote or backslash in it ending the literal early.
std::string quoted(const std::string& text) { return json::Value(text).dump(); }

// Notes every state of the run display and the cards that the page draws while a run goes on.
// Runs after the canvas prelude; the cards may live in a document of their own.
constexpr const char* kRecorder = R"JS(
  window.__seen = { tags: [], cards: {}, rings: [], loopRing: false, loopBadge: false, stepHeads: [], popoverRows: 0, rows: [], lines: [] };
  const seen = window.__seen;
  const note = () => {
    for (const t of document.querySelectorAll('[data-testid=step-tag]')) {
      const key = t.dataset.status + '|' + t.textContent;
      if (!seen.tags.includes(key)) seen.tags.push(key);
    }
    for (const card of canvasDoc().querySelectorAll('[data-block-id]')) {
      const mark = card.querySelector('[data-status]');
      if (!mark) continue;
      const list = (seen.cards[card.dataset.blockId] ||= []);
      if (list[list.length - 1] !== mark.dataset.status) list.push(mark.dataset.status);
    }
    const ring = document.querySelector('[data-testid=progress-ring]');
    if (ring) {
      const entry = ring.title + '|' + document.querySelector('[data-testid=progress-ring-fill]').style.background;
      if (!seen.rings.includes(entry)) seen.rings.push(entry);
      if (ring.dataset.loop === 'true') seen.loopRing = true;
    }
    if (document.querySelector('[data-testid=loop-mode-badge]')) seen.loopBadge = true;
    const head = document.querySelector('[data-testid=steps-popover] .text-\\[11px\\]');
    if (head && !seen.stepHeads.includes(head.textContent)) seen.stepHeads.push(head.textContent);
    const rows = document.querySelectorAll('[data-testid=steps-row]');
    seen.popoverRows = Math.max(seen.popoverRows, rows.length);
    for (const row of rows) {
      const key = row.lastElementChild.textContent + '|' + row.querySelector('[title]').title;
      if (!seen.rows.includes(key)) seen.rows.push(key);
    }
    const line = document.querySelector('[data-testid=run-status-line]');
    if (line && seen.lines[seen.lines.length - 1] !== line.textContent) seen.lines.push(line.textContent);
  };
  const watch = { subtree: true, childList: true, attributes: true, characterData: true };
  new MutationObserver(note).observe(document.body, watch);
  if (canvasDoc() !== document) new MutationObserver(note).observe(canvasDoc().body, watch);
  return true;
)JS";

// The part of a canvas block that a test chooses for itself; block_row adds the remaining columns
// with fixed values.
struct Block {
  // Must be unique within one canvas: links name their ends by it, and the recorder files the
  // states of a card under it, as in cards['sleep-2'].
  std::string id;
  std::string type;
  int x;
  // Held as a JSON value here, but stored as text: block_row dumps it into a string.
  json::Value config;
};
using Link = std::pair<std::string, std::string>;

// Gives the row shape that save_project_canvas takes. The block id doubles as the title, and the
// blocks of a canvas share one height, so their x alone sets them apart.
json::Value block_row(const std::string& project, const std::string& id, const std::string& type,
                      int x, const json::Value& config) {
  // The row id joins block and project, so two projects that both hold navigate-1 get different
  // rows, while block_id keeps the plain form that connections refer to.
  return {{"id", id + "-" + project},
          {"project_id", project},
          {"block_id", id},
          {"block_type", type},
          {"title", id},
          {"description", ""},
          {"position_x", x},
          {"position_y", 120},
          {"config", config.dump()},
          {"created_at", "2025-01-01T00:00:00.000Z"},
          {"updated_at", "2025-01-01T00:00:00.000Z"}};
}

// The id is built from the two ends alone, so a canvas may list a pair once in one direction:
// navigate-1 to extract-text-2 gives conn-navigate-1-extract-text-2. The reverse direction gives
// another id.
json::Value connection_row(const std::string& project, const std::string& from, const std::string& to) {
  return {{"id", "conn-" + from + "-" + to},
          {"project_id", project},
          {"from_block_id", from},
          {"from_connector_id", "right"},
          {"to_block_id", to},
          {"to_connector_id", "left"},
          {"created_at", "2025-01-01T00:00:00.000Z"}};
}

// The heading goes into the markup as it is, so callers pass text without HTML characters. The h1
// is what the extract blocks with the selector h1 pick up.
std::string page_with_heading(const std::string& heading) {
  return "<!doctype html><html><head><title>" + heading + "</title></head><body><h1>" + heading +
         "</h1></body></html>";
}

// Adds to the page fixture what a run needs. A test calls start_app, then open_project, which
// stores the canvas and installs the recorder, then press_run; after that it waits on the page and
// compares what seen and history return.
class RunE2E : public PageE2E {
 protected:
  void SetUp() override {
    // Comes before the base set-up, so that it is in force before the fixture or the test starts a
    // process.
    testing::adopt_orphans();
    PageE2E::SetUp();
  }
  void TearDown() override {
    // The base tear-down goes first, and what still runs on this test's profile afterwards is
    // killed, so a test that failed halfway leaves no browser to the next one.
    PageE2E::TearDown();
    testing::kill_and_reap(chrome_processes());
    testing::reap_orphaned_browsers();
  }

  // Chromium started for this test runs on the profile under the test's HOME.
  std::vector<pid_t> chrome_processes() const {
    // Two conditions must hold: the test's HOME among the arguments, which keeps out browsers of
    // other sessions, and a browser-like command line, which keeps out other programs started with
    // that path.
    std::vector<pid_t> found;
    for (pid_t pid : testing::processes_with_arg(home_.path().string())) {
      // The short piece matches chrome, chromium and chromedriver alike, so a driver that was
      // given a path under HOME is counted too.
      if (testing::process_cmdline(pid).find("chrom") != std::string::npos) found.push_back(pid);
    }
    return found;
  }

  // A project whose stored canvas the editor shows, selected, with headless runs.
  std::string open_project(const std::string& name, const std::vector<Block>& blocks, const std::vector<Link>& connections) {
    // The project is created through the bridge and not through the page's own controls, so the
    // page has to be reloaded before it shows the canvas.
    json::Value project =
        native_ok("create_project", {{"request", {{"name", name}, {"color", "bg-[#4589ff]"}, {"workspace_id", nullptr}}}});
    const std::string id = project["id"];
    json::Value block_rows = json::Value::array();
    for (const auto& b : blocks) block_rows.push_back(block_row(id, b.id, b.type, b.x, b.config));
    // Starting from an explicit array matters when there are no connections, as on the proxy
    // canvas: a default value would be sent as null instead of an empty list.
    json::Value connection_rows = json::Value::array();
    for (const auto& [from, to] : connections) connection_rows.push_back(connection_row(id, from, to));
    native_ok("save_project_canvas", {{"projectId", id}, {"blocks", block_rows}, {"connections", connection_rows}});
    // Local storage outlives the reload below, so the page comes up with this project selected and
    // headless set. Written after the reload, the two settings would come too late for the page's
    // start.
    driver_.run_sync("localStorage.setItem('activeProjectId', " + quoted(id) + "); localStorage.setItem('browser.headless', 'true');");
    reload_page();
    // Waits for as many cards as there are blocks, so the recorder and the Run button meet a
    // canvas that is fully drawn.
    EXPECT_TRUE(canvas_wait("canvasDoc().querySelectorAll('[data-block-id]').length === " + std::to_string(blocks.size())));
    // Must follow the reload, which would discard window.__seen and its observers along with the
    // old document.
    canvas_run(kRecorder);
    return id;
  }

  void press_run() {
    // A click on a disabled button would start nothing. A failed assertion here leaves this helper
    // but not the calling test, whose next wait then reports the failure.
    ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=run-button]:not([disabled])')"));
    driver_.click(driver_.find("[data-testid=run-button]"));
  }

  bool wait_for_results() {
    // Hands the outcome back instead of asserting, so the caller can stop its own test and print
    // what the recorder saw. The long limit has to cover the start of the browser as well as the
    // pages.
    return driver_.wait_for("!!document.querySelector('[data-testid=run-results-window]')", 120s);
  }

  // A copy taken at the moment of the call: states noted later need another call.
  json::Value seen() const { return driver_.run_sync("return window.__seen;"); }

  json::Value history(const std::string& project) { return native_ok("get_project_run_history", {{"projectId", project}}); }

  // What Copy Data hands to the clipboard API.
  std::string copied_data() {
    // Resetting __copied keeps an earlier copy from satisfying the wait below. The property is
    // configurable because a test may define it again; otherwise the second defineProperty would
    // throw.
    driver_.run_sync(
        "window.__copied = null;"
        "Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t) => { window.__copied = t; } } });");
    driver_.click(driver_.find("[data-testid=result-copy]"));
    EXPECT_TRUE(driver_.wait_for("window.__copied !== null"));
    const json::Value text = driver_.run_sync("return window.__copied;");
    // When nothing was copied the value is null; the empty text then makes the caller's comparison
    // fail, where get would throw.
    return text.is_string() ? text.get<std::string>() : "";
  }
};

// Compares whole entries, so part of a label is no match, and an empty list gives false.
bool contains(const json::Value& list, const std::string& item) {
  for (const auto& v : list) {
    if (v == item) return true;
  }
  return false;
}

// Follows a single-URL run from the click to the stored data. The results window is read first,
// then the recorder's notes, and the window is closed before the status line is compared with the
// record.
TEST_F(RunE2E, ARunShowsItsStepsAndResultsAndIsRecordedWithItsData) {
  testing::LoopbackServer site([](const testing::HttpRequest&) {
    return testing::HttpResponse{200, "text/html; charset=utf-8", page_with_heading("Fixture Heading")};
  });
  start_app();
  const std::string project =
      open_project("Road",
                   {{"navigate-1", "input", 40, {{"url", site.url("/a")}}},
                    {"extract-text-2", "process", 320, {{"selector", "h1"}}},
                    {"end-3", "output", 600, json::Value::object()}},
                   {{"navigate-1", "extract-text-2"}, {"extract-text-2", "end-3"}});
  press_run();
  // The disabled button shows that the click was taken and the run has begun.
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=run-button]').disabled"));
  ASSERT_TRUE(wait_for_results()) << seen().dump();

  EXPECT_EQ(text_of("[data-testid=run-results-title]"), "Scraper Execution Completed");
  EXPECT_EQ(text_of("[data-testid=result-status]"), "Success");
  // Shows 1 although three blocks ran; the loop test, with three URLs, gets 3.
  EXPECT_EQ(text_of("[data-testid=result-commands]"), "1");
  EXPECT_TRUE(std::regex_match(text_of("[data-testid=result-duration]"), std::regex(R"(\d+\.\d\ds)")));
  // A single value is copied as JSON text, so the quotation marks belong to the expected string.
  EXPECT_EQ(copied_data(), "\"Fixture Heading\"");
  // Without the clipboard API the text is copied through a selection.
  driver_.run_sync(
      "window.__copied = null;"
      "Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined });"
      "const exec = document.execCommand.bind(document);"
      "document.execCommand = (name) => { window.__copied = document.activeElement.value; return exec(name) || true; };");
  // With no clipboard object the page has to fall back on execCommand. The wrapper notes the value
  // of the focused element at the moment of the call and reports success even where the browser
  // refuses the copy.
  driver_.click(driver_.find("[data-testid=result-copy]"));
  EXPECT_TRUE(driver_.wait_for("window.__copied === '\"Fixture Heading\"'"));

  const json::Value s = seen();
  // The end block's two events may land in one frame; the slower steps show both marks.
  for (const std::string card : {"navigate-1", "extract-text-2"}) {
    // The recorder adds a status when it differs from the last one, so repeats collapse into one
    // entry, while a card that went back to running after its success would fail this exact
    // comparison.
    EXPECT_EQ(s["cards"][card], json::Value({"running", "success"})) << card << ": " << s.dump();
  }
  // Looks at the last state alone, so both a lone success and running followed by success pass.
  EXPECT_EQ(s["cards"]["end-3"].back(), "success") << s.dump();
  // A tag entry is the status, a bar and the text, so this checks the mark and its wording
  // together.
  EXPECT_TRUE(contains(s["tags"], "running|Running navigate")) << s.dump();
  EXPECT_TRUE(contains(s["tags"], "completed|Completed end_execution")) << s.dump();
  // The first event reports 0%: the ring still shows its least fill.
  bool least_fill = false;
  for (const auto& ring : s["rings"]) {
    const std::string r = ring;
    // A ring entry is the title, a bar and the background of the fill. A title of 0% beside 12% in
    // the background shows that the drawn fill stays above the reported number.
    if (r.starts_with("0% complete|") && r.find("12%") != std::string::npos) least_fill = true;
  }
  EXPECT_TRUE(least_fill) << s.dump();
  // One URL makes no loop, so the ring must not have been marked as one at any moment the recorder
  // saw.
  EXPECT_FALSE(s["loopRing"].get<bool>());

  // The strip keeps the outcome line; its seconds are the recorded duration, halves upwards.
  driver_.click(driver_.find("[data-testid=result-close]"));
  const std::string line = text_of("[data-testid=run-status-line]");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(✅ Completed in (\d+\.\d)s)"))) << line;
  const json::Value records = history(project);
  ASSERT_EQ(records.size(), 1u) << records.dump();
  const json::Value& record = records[0];
  EXPECT_EQ(record["status"], "success");
  // For a line of 3.5s the record must hold 4, since 3.5 + 0.5 floors to 4; for 3.4s it must hold
  // 3, since 3.9 floors to 3.
  EXPECT_EQ(record["duration"], static_cast<long>(std::floor(std::stod(m[1]) + 0.5))) << line;
  EXPECT_EQ(record["records_extracted"], 1);
  EXPECT_EQ(record["error_message"], nullptr);
  // The list of files is stored as JSON text inside the record, so it needs a second parse; the
  // metadata below is stored the same way.
  const json::Value files = json::Value::parse(record["output_files"].get<std::string>());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["url"], "/downloads/run-" + record["id"].get<std::string>() + ".json");
  // Counts the blocks of the canvas, not the extracted values, of which there is one.
  EXPECT_EQ(json::Value::parse(record["metadata"].get<std::string>())["blocks_used"], 3);

  // One value is stored bare and not as a list of one; the loop test gets an array.
  EXPECT_EQ(native_ok("get_run_scraped_data", {{"runId", record["id"]}}), "Fixture Heading");
  EXPECT_FALSE(driver_.run_sync("return document.querySelector('[data-testid=run-button]').disabled;").get<bool>());
  // Clean-up after the checks, so its answer is left unread.
  native("stop_chromedriver_service");
}

TEST_F(RunE2E, AMultiInputLoopShowsItsPassesAndGathersOneValuePerUrl) {
  testing::LoopbackServer site([](const testing::HttpRequest& request) {
    // The heading carries the requested path, so a value such as Heading /p2 can be traced to its
    // page and the order of the results can be checked.
    return testing::HttpResponse{200, "text/html; charset=utf-8", page_with_heading("Heading " + request.target)};
  });
  start_app();
  const json::Value urls = {site.url("/p1"), site.url("/p2"), site.url("/p3")};
  // The connection back from loop-continue closes a loop on the canvas (not into the start block,
  // which would leave no root); the walk never takes it: only a plain block's first next node counts.
  const std::string project =
      open_project("Loop",
                   {{"navigate-1", "input", 40, {{"urls", urls}}},
                    {"extract-text-2", "process", 320, {{"selector", "h1"}}},
                    {"loop-continue-3", "process", 600, json::Value::object()},
                    {"end-4", "output", 880, json::Value::object()}},
                   {{"navigate-1", "extract-text-2"},
                    {"extract-text-2", "loop-continue-3"},
                    {"loop-continue-3", "end-4"},
                    {"loop-continue-3", "extract-text-2"}});
  // Makes sure that the fourth link is drawn as a back edge, so the run below really starts from a
  // canvas with a loop on it.
  ASSERT_TRUE(canvas_wait("!!canvasDoc().querySelector('[data-back-edge]')"));
  press_run();
  // The status tag shows only the latest event (two events in one frame paint once); the
  // step list keeps every one of them.
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=step-counter]')", 60s));
  // The recorder can read rows while the popover is in the page, so it is opened during the run.
  // Steps that were over before the click are still in the list.
  driver_.click(driver_.find("[data-testid=step-counter]"));
  ASSERT_TRUE(wait_for_results()) << seen().dump();

  const json::Value s = seen();
  // Both marks latch: once the recorder has seen them they stay true, even if the ring and the
  // badge have left the page by now.
  EXPECT_TRUE(s["loopRing"].get<bool>()) << s.dump();
  EXPECT_TRUE(s["loopBadge"].get<bool>()) << s.dump();
  for (int i = 1; i <= 3; ++i) {
    // The label counts from 1 and the list from 0, so i = 2 expects (2/3: ...) with the address of
    // /p2.
    const std::string label =
        "running|Running navigate (" + std::to_string(i) + "/3: " + urls[i - 1].get<std::string>() + ")";
    EXPECT_TRUE(contains(s["rows"], label)) << label << "\n" << s.dump();
  }
  EXPECT_EQ(text_of("[data-testid=result-commands]"), "3");
  // Several values are copied as an array indented by two spaces, in the order of the URLs.
  EXPECT_EQ(copied_data(), json::Value({"Heading /p1", "Heading /p2", "Heading /p3"}).dump(2));

  const json::Value records = history(project);
  // Three passes are still one run, so there is one record, and its three values are gathered in
  // it.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["records_extracted"], 3);
  EXPECT_EQ(native_ok("get_run_scraped_data", {{"runId", records[0]["id"]}}),
            json::Value({"Heading /p1", "Heading /p2", "Heading /p3"}));
  native("stop_chromedriver_service");
}

// With 50 events and room for 40, the ten oldest must have left the list by the end of the run.
TEST_F(RunE2E, TheStepListKeepsTheLatestFortyEvents) {
  testing::LoopbackServer site([](const testing::HttpRequest& request) {
    return testing::HttpResponse{200, "text/html; charset=utf-8", page_with_heading(request.target)};
  });
  start_app();
  json::Value urls = json::Value::array();
  for (int i = 1; i <= 8; ++i) urls.push_back(site.url("/q" + std::to_string(i)));
  // Eight passes of three steps and the end block: 25 steps, 50 events.
  open_project("Many steps",
               {{"navigate-1", "input", 40, {{"urls", urls}}},
                {"extract-text-2", "process", 320, {{"selector", "h1"}}},
                {"loop-continue-3", "process", 600, json::Value::object()},
                {"end-4", "output", 880, json::Value::object()}},
               {{"navigate-1", "extract-text-2"}, {"extract-text-2", "loop-continue-3"}, {"loop-continue-3", "end-4"}});
  press_run();
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=step-counter]')", 60s));
  driver_.click(driver_.find("[data-testid=step-counter]"));
  ASSERT_TRUE(wait_for_results()) << seen().dump();

  const json::Value s = seen();
  // The recorder keeps the largest row count it met, so a list that had grown to 41 even for a
  // moment between two notes would show here.
  EXPECT_EQ(s["popoverRows"], 40) << s.dump();
  EXPECT_TRUE(contains(s["stepHeads"], "Latest 40 progress events")) << s.dump();
  // The headings are kept as they change, so the absence of 41 shows that the count stopped at the
  // limit.
  EXPECT_FALSE(contains(s["stepHeads"], "Latest 41 progress events")) << s.dump();
  native("stop_chromedriver_service");
}

// Needs no server, since a canvas with a lone proxy block gives no command and no page is opened.
// Such a run must still leave a record.
TEST_F(RunE2E, ACanvasWithNothingToRunIsRecordedAsFailed) {
  start_app();
  const std::string project =
      open_project("Proxy only", {{"set-proxy-1", "process", 40, {{"proxyType", "http"}, {"proxyHost", "127.0.0.1"}}}}, {});
  press_run();
  // The status line may not be in the page yet; the optional chaining then gives undefined, the
  // comparison is false and the wait goes on.
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=run-status-line]')?.textContent === 'No commands to execute'"));
  // Has to be read while the message is still up: the button stays disabled as long as the failure
  // is on show, and the next wait lets the strip go.
  EXPECT_TRUE(driver_.run_sync("return document.querySelector('[data-testid=run-button]').disabled;").get<bool>());
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[data-testid=run-status-strip]')", 5s));
  const json::Value records = history(project);
  ASSERT_EQ(records.size(), 1u) << records.dump();
  EXPECT_EQ(records[0]["status"], "failed");
  EXPECT_EQ(records[0]["error_message"], "No commands to execute");
  // The block is counted although nothing was executed.
  EXPECT_EQ(json::Value::parse(records[0]["metadata"].get<std::string>())["blocks_used"], 1);
}

// The sleep block holds the run open long enough to check the toolbar and to end the run; the
// closing part then waits until that sleep would be over.
TEST_F(RunE2E, EndingARunRecordsItCancelledAndLeavesNoBrowser) {
  testing::LoopbackServer site([](const testing::HttpRequest&) {
    return testing::HttpResponse{200, "text/html; charset=utf-8", page_with_heading("Slow")};
  });
  start_app();
  const std::string project =
      open_project("Ended",
                   {{"navigate-1", "input", 40, {{"url", site.url("/slow")}}},
                    {"sleep-2", "process", 320, {{"duration", 8}}},
                    {"extract-text-3", "process", 600, {{"selector", "h1"}}}},
                   {{"navigate-1", "sleep-2"}, {"sleep-2", "extract-text-3"}});
  press_run();
  // The card has no entry before its first state, and the empty list stands in for it until then.
  ASSERT_TRUE(driver_.wait_for("(window.__seen.cards['sleep-2'] || []).includes('running')", 90s)) << seen().dump();

  // In the smallest window the running project's toolbar keeps every control in view and
  // uncovered.
  driver_.post("/window/rect", {{"width", 1024}, {"height", 640}});
  // The new size reaches the page some time after the request, and measuring earlier would judge
  // the old layout.
  ASSERT_TRUE(driver_.wait_for("innerWidth === 1024 && innerHeight === 640"));
  // Collects the offending buttons, so a failure names them. One reaching from 1000 to 1040 is
  // listed because 1040 exceeds 1024. The element at a button's centre may be an icon inside it,
  // hence contains and not equality.
  EXPECT_EQ(driver_.run_sync(R"JS(
    return [...document.querySelectorAll('[data-testid=canvas-toolbar] button')].filter((b) => {
      const r = b.getBoundingClientRect();
      const x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
      return r.width === 0 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight ||
        !b.contains(document.elementFromPoint(x, y));
    }).map((b) => b.getAttribute('aria-label') || b.textContent);)JS"),
            json::Value::array());

  driver_.click(driver_.find("[data-testid=toolbar-end]"));
  ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=end-run-dialog]')"));
  EXPECT_EQ(driver_.run_sync("return getComputedStyle(document.querySelector('[data-testid=end-run-dialog]')).animationName;"),
            "dialog-in");
  EXPECT_NE(text_of("[data-testid=end-run-dialog]").find("End running project?"), std::string::npos);
  // Ending takes two clicks: the toolbar button opens the dialog, and this one confirms.
  driver_.click(driver_.find("[data-testid=end-run-confirm]"));
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=run-status-line]')?.textContent === 'Run ended'"))
      << seen().dump();
  // The block that was cut short is marked as an error, although the record calls the run
  // cancelled.
  EXPECT_EQ(canvas_run("return canvasDoc().querySelector('[data-block-id=\"sleep-2\"] [data-status]').dataset.status;"),
            "error");
  EXPECT_FALSE(driver_.run_sync("return document.querySelector('[data-testid=run-button]').disabled;").get<bool>());

  json::Value records;
  // The record may be settled after the page shows its line, so it is polled for about 5 seconds,
  // 50 times 100 ms. The size is tested first because an empty list has no first record.
  for (int i = 0; i < 50; ++i) {
    records = history(project);
    if (records.size() == 1 && records[0]["status"] != "running") break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(records.size(), 1u) << records.dump();
  EXPECT_EQ(records[0]["status"], "cancelled");
  EXPECT_EQ(records[0]["error_message"], "Run ended by user");

  // The browser is gone once the session's quit and the driver's stop have gone through.
  bool gone = false;
  // Allows about 20 seconds, 200 times 100 ms, and leaves without a further pause once no process
  // is found.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = chrome_processes().empty();
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone);

  // The walk's answer, once the sleep is over, changes nothing.
  std::this_thread::sleep_for(9s);
  // The nine seconds outlast the sleep block's eight, so a late answer would have shown by now as
  // another line, a results window or a rewritten record.
  EXPECT_EQ(text_of("[data-testid=run-status-line]"), "Run ended");
  EXPECT_FALSE(driver_.run_sync("return !!document.querySelector('[data-testid=run-results-window]');").get<bool>());
  EXPECT_EQ(history(project)[0]["status"], "cancelled");
}

// SIGKILL cannot be caught, so the app gets no chance to clean up and the processes it started
// must end by other means. The sleep of 60 is far longer than the wait below, so the run cannot
// simply finish meanwhile.
TEST_F(RunE2E, AWindowKilledMidRunTakesItsDriverAndBrowsersWithIt) {
  testing::LoopbackServer site([](const testing::HttpRequest&) {
    return testing::HttpResponse{200, "text/html; charset=utf-8", page_with_heading("Left")};
  });
  start_app();
  open_project("Killed",
               {{"navigate-1", "input", 40, {{"url", site.url("/left")}}},
                {"sleep-2", "process", 320, {{"duration", 60}}}},
               {{"navigate-1", "sleep-2"}});
  press_run();
  ASSERT_TRUE(driver_.wait_for("(window.__seen.cards['sleep-2'] || []).includes('running')", 90s)) << seen().dump();

  pid_t app = -1;
  for (pid_t pid : driver_.app_processes()) {
    // Searching backwards from position 0 tests for a prefix: the command line must begin with the
    // app's path, so a process that merely names it in a later argument is passed over.
    if (testing::process_cmdline(pid).rfind(kApp.string(), 0) == 0) app = pid;
  }
  // Must stop the test if no app was found: kill with -1 would signal every process this user may
  // signal.
  ASSERT_GT(app, 0);
  // The driver, its browsers (also those that left the app's tree) and the driver's guard.
  std::vector<pid_t> started = chrome_processes();
  // The tree has to be read before the kill, because the children of a dead process get another
  // parent and can no longer be found from it.
  for (pid_t pid : testing::process_tree(app)) {
    const std::string cmdline = testing::process_cmdline(pid);
    const bool ours = cmdline.find("chromedriver") != std::string::npos ||
                      cmdline.find("gleanary-group-guard") != std::string::npos;
    // chrome_processes may already have returned the driver, whose name contains the same piece,
    // and a second entry would falsify the count below.
    if (ours && std::find(started.begin(), started.end(), pid) == started.end()) started.push_back(pid);
  }
  // Fewer than three processes would mean that driver, guard and browser were not all found, and
  // the wait below would then prove too little.
  ASSERT_GT(started.size(), 2u);
  ASSERT_EQ(::kill(app, SIGKILL), 0);

  std::vector<pid_t> left = started;
  for (int i = 0; i < 50 && !left.empty(); ++i) {
    // A process counts as ended when it has no state any more or is a zombie, which has exited and
    // just waits to be reaped. The loop gives them about 5 seconds.
    std::erase_if(left, [](pid_t pid) {
      auto state = testing::process_state(pid);
      return !state || *state == 'Z';
    });
    if (!left.empty()) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " of " << started.size() << " processes outlived the window";
}

}  // namespace
}  // namespace gleanary::e2e
