// The shared dialog frame in the real window: the widths and colours the dialogs ask for,
// and every dialog usable in the smallest window.
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "e2e/page_fixture.h"

namespace gleanary::e2e {
namespace {
namespace fs = std::filesystem;

// Dumping the text as JSON yields a quoted, escaped literal that JavaScript reads as the same
// string, so .a becomes ".a" and a quote inside the text can't end the script's string early.
std::string quoted(const std::string& text) { return json::Value(text).dump(); }

// Evaluates in the page to the first open dialog of either role, or null when there is none, so
// scripts prefix it with !! to test for an open one and with ! for a closed one.
constexpr const char* kDialog = "document.querySelector('[role=dialog], [role=alertdialog]')";

// Each test starts the app before using these helpers. The measuring helpers wait for the opening
// motion themselves, while css_of reads at once and needs settled() first when it looks inside a
// dialog.
class DialogFrameE2E : public PageE2E {
 protected:
  // A project with runs and a two-column export block, active after a reload.
  std::string open_busy_project() {
    const std::string id = native_ok("create_project", {{"request", {{"name", "Busy"}, {"color", "bg-[#4589ff]"}, {"workspace_id", nullptr}}}})["id"];
    // The width test relies on this call giving exactly three history rows, one of them with a
    // Failed badge.
    native_ok("create_test_run_records", {{"projectId", id}});
    // The row carries its configuration as text, so this object is dumped to a string when it goes
    // into the block below.
    const json::Value config = {{"fileName", "out.csv"},
                                {"rowSelector", "tr"},
                                {"columns", json::Value::array({{{"name", "A"}, {"selector", ".a"}, {"attribute", "text"}},
                                                                {{"name", "B"}, {"selector", ".b"}, {"attribute", "href"}}})}};
    const json::Value block = {{"id", "structured-export-1-db"}, {"project_id", id}, {"block_id", "structured-export-1"},
                               {"block_type", "output"}, {"title", "Export"}, {"description", "CSV"},
                               {"position_x", 40.0}, {"position_y", 40.0}, {"config", config.dump()},
                               {"created_at", "2025-01-01T00:00:00.000Z"}, {"updated_at", "2025-01-01T00:00:00.000Z"}};
    native_ok("save_project_canvas", {{"projectId", id}, {"blocks", json::Value::array({block})}, {"connections", json::Value::array()}});
    // The project was made through the bridge, behind the page's back. The key has to be set
    // before the reload, which is when the page picks up both the project and its choice.
    driver_.run_sync("localStorage.setItem('activeProjectId', " + quoted(id) + ");");
    reload_page();
    EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-testid=header-title]').textContent === 'Busy'"));
    return id;
  }

  void resize(int width, int height) {
    driver_.post("/window/rect", {{"width", width}, {"height", height}});
    // The request sets the window's rectangle but the wait compares the page's inner size, so it
    // succeeds only once the window has the new size and no frame takes space from it.
    ASSERT_TRUE(driver_.wait_for("innerWidth === " + std::to_string(width) + " && innerHeight === " + std::to_string(height)))
        << driver_.run_sync("return [innerWidth, innerHeight];").dump();
  }

  // Waits for the open dialog to finish its opening motion.
  void settled() {
    // The first half guards the second: with no dialog yet, the expression is false instead of
    // calling getAnimations on null.
    ASSERT_TRUE(driver_.wait_for("!!" + std::string(kDialog) + " && " + kDialog + ".getAnimations().length === 0"));
  }

  // The property is a member of the bounding rectangle, such as width. It is measured only after
  // the motion ends, because a running animation could still alter the rectangle.
  double dialog_px(const std::string& property) {
    settled();
    return driver_.run_sync("return " + std::string(kDialog) + ".getBoundingClientRect()." + property + ";").get<double>();
  }

  // Reads the first match only, and gets resolved values: lengths in px and colours as rgb(),
  // whatever units or notation the stylesheet used.
  std::string css_of(const std::string& selector, const std::string& property) {
    return driver_.run_sync("return getComputedStyle(document.querySelector(" + quoted(selector) + "))." + property + ";");
  }

  // "" when the open dialog lies inside the window and nothing spills out of its frame.
  std::string misfit() {
    settled();
    // Scroll and client heights are rounded to whole pixels, hence the slack of one: content of
    // 601 in 600 passes, while 602 in 600 is reported. Returning the measurements as text lets a
    // failed comparison with "" show them.
    return driver_.run_sync(std::string("const d = ") + kDialog + R"JS(;
      const r = d.getBoundingClientRect();
      const out = [];
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight)
        out.push(`rect ${r.left},${r.top},${r.right},${r.bottom} in ${innerWidth}x${innerHeight}`);
      if (d.scrollHeight > d.clientHeight + 1) out.push(`content ${d.scrollHeight} in ${d.clientHeight}`);
      return out.join('; ');)JS");
  }

  // Closes the open dialog with its close control (the "x", or a confirmation's "Cancel"),
  // which must take the click.
  void close_with(const std::string& control_css) {
    // The first match in document order is used. For a confirmation that is Cancel, which stands
    // before the deleting button, so a plain button selector is enough there.
    const std::string control = driver_.find(control_css);
    ASSERT_FALSE(control.empty()) << control_css;
    EXPECT_TRUE(driver_.click(control)) << control_css << " did not take the click";
    // A closing dialog stays in the document while it fades. Waiting until it is gone keeps the
    // next step from finding or measuring the old one.
    EXPECT_TRUE(driver_.wait_for("!" + std::string(kDialog)));
  }

  void open_block_config() {
    const std::string card = "canvasDoc().querySelector('[data-block-id=\"structured-export-1\"]')";
    ASSERT_TRUE(canvas_wait("!!" + card));
    // The configure button is waited for only after this event. Naming the body as relatedTarget
    // makes it read as the pointer entering the card from outside it.
    canvas_run("const card = " + card + "; fire(card, 'MouseEvent', 'mouseover', { bubbles: true, relatedTarget: card.ownerDocument.body });");
    const std::string button = card + ".querySelector('[aria-label=\"Configure block\"]')";
    ASSERT_TRUE(canvas_wait("!!" + button));
    // Returns without waiting for the dialog; misfit() does that through settled().
    canvas_run(button + ".click();");
  }
};

// Matches only a button that is a direct child of the dialog and its last one, so buttons nested
// in the content are passed over. Confirmations have the alertdialog role and need their own
// selector.
constexpr const char* kCloseX = "[role=dialog] > button:last-child";

TEST_F(DialogFrameE2E, PassedClassesSetWidthsColoursAndSizes) {
  start_app();
  // The history dialog must come out wider than 1000 px, so the window has to leave it room.
  resize(1280, 800);
  open_busy_project();

  click_text("header button", "History");
  ASSERT_TRUE(driver_.wait_for("document.querySelectorAll('[data-testid=history-row]').length === 3"));
  EXPECT_GT(dialog_px("width"), 1000);
  const std::string failed_badge =
      "[...document.querySelectorAll('[data-testid=history-row] span')].find((s) => s.textContent === 'Failed')";
  // Computed colours come back in decimal: #fa4d56 reads as 250, 77, 86.
  EXPECT_EQ(driver_.run_sync("return getComputedStyle(" + failed_badge + ").color;"), "rgb(250, 77, 86)");
  close_with(kCloseX);

  click_text("header button", "Browser");
  EXPECT_EQ(dialog_px("width"), 448);
  close_with(kCloseX);

  EXPECT_EQ(css_of("header button", "width"), "28px");

  click_text("button", "New");
  settled();
  // One padding is returned for each matching button, so comparing the whole array also checks
  // that exactly two buttons match.
  EXPECT_EQ(driver_.run_sync("return [...document.querySelectorAll('[role=dialog] button')].filter((b) => "
                             "b.textContent.includes('Project') || b.textContent.includes('Template'))"
                             ".map((b) => getComputedStyle(b).paddingTop);"),
            json::Value::parse(R"(["16px","16px"])"));
  close_with(kCloseX);
}

TEST_F(DialogFrameE2E, EveryDialogFitsTheSmallestWindowAndClosesWithItsControl) {
  start_app();
  resize(1024, 640);
  const std::string id = open_busy_project();
  const std::string profile = native_ok("get_browser_session_info")["user_data_path"];
  // The folders must exist first, since an output stream creates the file but not its directories.
  fs::create_directories(fs::path(profile) / "Default");
  std::ofstream(fs::path(profile) / "Default/Cookies") << "jar";
  // The import case feeds this file to the file input. The temporary stream closes at the end of
  // the statement, so the file is complete before any dialog opens.
  std::ofstream(home_.path() / "export.json") << native_ok("export_project", {{"projectId", id}}).dump(2);

  struct Case {
    const char* name;
    std::function<void()> open;
    const char* close;
  };
  // The cases run in this order in one session, each starting from a closed dialog. The delete
  // confirmation is cancelled, which keeps the project and its block for the block configuration
  // case at the end.
  const std::vector<Case> cases = {
      {"history", [&] { click_text("header button", "History"); }, kCloseX},
      {"browser settings", [&] { click_text("header button", "Browser"); }, kCloseX},
      {"edit project", [&] { click_text("header button", "Edit"); }, kCloseX},
      {"delete confirmation", [&] { click_text("header button", "Delete"); }, "[role=alertdialog] button"},
      {"new workspace", [&] { click_text("button", "New Workspace"); }, kCloseX},
      {"new project form",
       [&] {
         click_text("button", "New");
         // Aimed at the span because click_text compares an element's whole trimmed text, and a
         // button holding more than its title would not match.
         click_text("[role=dialog] button span", "Blank Project");
       },
       kCloseX},
      {"import with preview",
       [&] {
         click_text("button", "Import");
         ASSERT_TRUE(driver_.wait_for("!!document.querySelector('#import-file')"));
         // Typing a path into a file input is how WebDriver chooses a file, with no native file
         // chooser involved.
         driver_.send_keys(driver_.find("#import-file"), (home_.path() / "export.json").string());
         // Without this wait the dialog could be measured before the preview adds its height.
         ASSERT_TRUE(driver_.wait_for("!!document.querySelector('[data-testid=import-preview]')"));
       },
       kCloseX},
      {"block configuration", [&] { open_block_config(); }, kCloseX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    EXPECT_EQ(misfit(), "");
    // The shared motion, which stays on the open dialog's computed style after it has run.
    EXPECT_EQ(driver_.run_sync(std::string("const s = getComputedStyle(") + kDialog +
                               "); return s.animationName + ' ' + s.animationDuration;"),
              "dialog-in 0.2s");
    close_with(c.close);
  }
}

TEST_F(DialogFrameE2E, AConfirmationStaysPendingThroughItsClosingFade) {
  start_app();
  native_ok("create_project", {{"request", {{"name", "Gone"}, {"color", "bg-[#4589ff]"}, {"workspace_id", nullptr}}}});
  reload_page();
  click_text("header button", "Delete");
  settled();
  // The deletion is over long before the fade is: the fading dialog shows the pending
  // buttons until it is gone. (Animation frames come too seldom here to sample with.)
  const json::Value frames = driver_.run_async(R"JS((async () => {
    [...document.querySelectorAll('[role=alertdialog] button')].find((b) => b.textContent === 'Delete project').click();
    const seen = [];
    await new Promise((done) => {
      const tick = () => {
        const d = document.querySelector('[role=alertdialog]');
        if (!d) return done();
        if (d.dataset.state === 'closed')
          seen.push([...d.querySelectorAll('button')].map((b) => b.textContent + (b.disabled ? ' off' : ' on')).join(', '));
        setTimeout(tick, 10);
      };
      tick();
    });
    return seen;
  })())JS");
  ASSERT_TRUE(frames.contains("ok")) << frames.dump();
  // Samples are taken about every 10 ms and only in the closed state. Requiring more than five
  // proves the fade was seen; an empty list would pass the loop below without checking anything.
  ASSERT_GT(frames["ok"].size(), 5u) << frames.dump();
  for (const json::Value& frame : frames["ok"]) EXPECT_EQ(frame.get<std::string>(), "Cancel off, Deleting... off");
  // With the only project deleted the header falls back to the app's name, which shows that the
  // deletion went through.
  EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-testid=header-title]').textContent === 'Gleanary'"));
}

}  // namespace
}  // namespace gleanary::e2e
