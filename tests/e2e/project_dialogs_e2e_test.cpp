// Project dialogs, the header, browser settings and run history in the real window.
#include <fstream>
#include <thread>

#include "e2e/page_fixture.h"

namespace gleanary::e2e {
namespace {
namespace fs = std::filesystem;

// Dumping the text as JSON gives a double-quoted literal with quotes and backslashes escaped,
// which JavaScript reads as the same string, so a title can be spliced into a page expression.
std::string quoted(const std::string& text) { return json::Value(text).dump(); }

// The helpers that create and count go straight to the native side, while those for the header and
// the import go through the page. Each test has its own temporary HOME, so the absolute counts
// below hold only because no project exists at the start.
class DialogsE2E : public PageE2E {
 protected:
  // Creates the project behind the page's back: the page shows it only after it next loads its
  // projects, so tests that need it on screen call reload_page() afterwards. The answer is the new
  // record, from which callers take the id.
  json::Value create_project(const std::string& name) {
    return native_ok("create_project", {{"request", {{"name", name}, {"color", "bg-[#ff832b]"}, {"workspace_id", nullptr}}}});
  }

  // Polls, because the title changes some time after the click or reload that causes it. The match
  // is exact, so stray spaces around a name fail it.
  bool header_reads(const std::string& title) {
    return driver_.wait_for("document.querySelector('[data-testid=header-title]').textContent === " + quoted(title));
  }

  // Opens the Import dialog and chooses `file`.
  void choose_import_file(const fs::path& file) {
    click_text("button", "Import");
    ASSERT_TRUE(driver_.wait_for("document.querySelector('#import-file')"));
    // Sending a path as keys to a file input is WebDriver's way of choosing a file; no native file
    // chooser opens.
    driver_.send_keys(driver_.find("#import-file"), file.string());
  }

  // Counts what is stored, not what the sidebar shows, so a project left over from a refused
  // import is noticed even if the page never lists it.
  std::size_t project_count() { return native_ok("get_all_projects").size(); }
};

TEST_F(DialogsE2E, ImportChecksTheFileAndCreatesTheProjectWithItsCanvas) {
  start_app();
  const std::string id = create_project("Source")["id"];
  // The config is a string holding JSON text here, not a nested object.
  json::Value block = {{"id", "b1"}, {"project_id", id}, {"block_id", "navigate-1"}, {"block_type", "input"},
                       {"title", "Navigate"}, {"description", "Go"}, {"position_x", 10.5}, {"position_y", 20.0},
                       {"config", "{\"url\":\"https://example.com\"}"}, {"created_at", "2025-01-01T00:00:00.000Z"},
                       {"updated_at", "2025-01-01T00:00:00.000Z"}};
  native_ok("save_project_canvas", {{"projectId", id}, {"blocks", json::Value::array({block})}, {"connections", json::Value::array()}});
  const json::Value exported = native_ok("export_project", {{"projectId", id}});
  // The block must be in the export, or the check at the end that the canvas came along would have
  // nothing to find.
  ASSERT_EQ(exported["blocks"].size(), 1u) << exported.dump();
  // The page has not loaded "Source": with no project active, the refresh after the import
  // selects the most recently changed project, the imported one.

  json::Value broken = exported;
  // Two kinds of bad file: without the blocks key the page's own check fails and no preview
  // appears; with a blocks array whose one entry lacks the expected fields the preview does
  // appear, and the refusal comes only when the import is sent.
  broken.erase("blocks");
  std::ofstream(home_.path() / "broken.json") << broken.dump();
  std::ofstream(home_.path() / "good.json") << exported.dump(2);
  json::Value refused = exported;
  refused["blocks"] = json::Value::array({{{"no", "fields"}}});
  std::ofstream(home_.path() / "refused.json") << refused.dump();

  choose_import_file(home_.path() / "broken.json");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=import-error]')"));
  EXPECT_EQ(text_of("[data-testid=import-error]"), "Failed to parse project export file: Invalid project export format");
  EXPECT_TRUE(driver_.run_sync("return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.includes('Import Project')).disabled;").get<bool>());

  // A file the native import refuses: the dialog says so and no project is left behind.
  const std::size_t before = project_count();
  // The dialog stays open after an error, so the same input takes the next file.
  driver_.send_keys(driver_.find("#import-file"), (home_.path() / "refused.json").string());
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=import-preview]')"));
  click_text("[role=dialog] button", "Import Project");
  // The exact text matters: the parse error from the first file used the same element and must not
  // satisfy this wait. The ?. covers the time when no error is shown.
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=import-error]')?.textContent === 'Failed to import project'"));
  EXPECT_EQ(project_count(), before);

  driver_.send_keys(driver_.find("#import-file"), (home_.path() / "good.json").string());
  // The error of the refused import has to go first; waiting for the name field alone could
  // succeed on the form left by the previous file.
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[data-testid=import-error]') && document.querySelector('#import-name')"));
  EXPECT_TRUE(page_text_has("Leave empty to use: Source (Imported)"));
  driver_.send_keys(driver_.find("#import-name"), "   ");
  click_text("[role=dialog] button", "Import Project");
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[role=dialog]')"));
  // Spaces count as no name, so the native side names it after the file.
  EXPECT_TRUE(header_reads("Source (Imported)")) << text_of("[data-testid=header-title]");
  json::Value imported;
  // Two projects exist by now, so the imported one is picked by name; if none matches, the value
  // stays null and the is_object() check stops the test.
  for (const json::Value& p : native_ok("get_all_projects")) {
    if (p["name"] == "Source (Imported)") imported = p;
  }
  ASSERT_TRUE(imported.is_object());
  json::Value details = native_ok("get_project_with_details", {{"id", imported["id"]}});
  ASSERT_EQ(details["blocks"].size(), 1u);
  EXPECT_EQ(details["blocks"][0]["block_id"], "navigate-1");
}

// An export nested far deeper than the app reads: the import is refused, the dialog says so
// and the window goes on answering.
TEST_F(DialogsE2E, ImportNestedTooDeepIsRefusedAndTheWindowStays) {
  start_app();
  const std::size_t before = project_count();
  constexpr int kLevels = 30000;
  std::string config;
  // Even levels open an array and odd ones an object, and the second loop closes them in reverse
  // with the same parity. Three levels would give [{"k":[0]}].
  for (int i = 0; i < kLevels; ++i) config += i % 2 ? R"({"k":)" : "[";
  config += "0";
  for (int i = kLevels - 1; i >= 0; --i) config += i % 2 ? "}" : "]";
  // The file is put together as text, so the test itself never builds or dumps a json::Value this
  // deep.
  std::ofstream(home_.path() / "deep.json")
      << R"({"version":"1.0.0","exported_at":"2025-01-01T00:00:00+00:00","project":{"name":"Deep",)"
         R"("description":null,"color":"bg-[#ff832b]","template_id":null},"blocks":[{"block_id":)"
         R"("b1","block_type":"input","title":"T","description":"d","position_x":1.0,)"
         R"("position_y":2.0,"config":)"
      << config << R"(}],"connections":[]})";

  choose_import_file(home_.path() / "deep.json");
  // Reaching the preview shows that the page parsed the file, so the refusal that follows is the
  // native side's.
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=import-preview]')"));
  click_text("[role=dialog] button", "Import Project");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=import-error]')?.textContent === 'Failed to import project'"));
  EXPECT_EQ(project_count(), before);

  // The text behind the dialog's message, as the native side answers it.
  const json::Value answer = driver_.run_async(
      "(() => { let c = 0; for (let i = 0; i < " + std::to_string(kLevels) + "; i++) c = [c];"
      " return window.__GLEANARY_INTERNALS__.invoke('import_project', {request: {project_export:"
      " {version: '1', exported_at: 't', project: {name: 'D', color: 'c'}, blocks: [{block_id:"
      " 'b', block_type: 'input', title: 't', description: 'd', position_x: 1, position_y: 2,"
      " config: c}], connections: []}}}); })()");
  // The dialog shows only a general message, so the command is called directly with a config of
  // equally many nested arrays. If the call were answered instead, value() would give the empty
  // default and the comparison would fail with the whole answer printed.
  EXPECT_EQ(answer.value("err", ""),
            "invalid args `request` for command `import_project`: recursion limit exceeded")
      << answer.dump();
  EXPECT_EQ(project_count(), before);
}

TEST_F(DialogsE2E, NewProjectIsCreatedActiveAndSelected) {
  start_app();
  click_text("button", "New");
  // The span is matched rather than the button because click_text compares the element's whole
  // trimmed text.
  click_text("[role=dialog] button span", "Blank Project");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('#new-project-name')"));
  driver_.send_keys(driver_.find("#new-project-name"), "  ");
  EXPECT_TRUE(driver_.run_sync("return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Create Project').disabled;").get<bool>());
  // Keys are added to what the field holds, so it now reads "  Fresh " and the header's "Fresh"
  // shows that both ends are trimmed.
  driver_.send_keys(driver_.find("#new-project-name"), "Fresh ");
  click_text("[role=dialog] button", "Create Project");
  EXPECT_TRUE(header_reads("Fresh"));
  EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-testid=header-status]').textContent === '• Status: active'"))
      << text_of("[data-testid=header-status]");
}

// The name field takes the focus, and Enter there does what the main button does: nothing
// while the name is blank, and one creation however often it is pressed.
TEST_F(DialogsE2E, NewProjectAndWorkspaceFormsAnswerEnterInTheirNameField) {
  // WebDriver's code point for the Enter key.
  const std::string kEnter = "\uE007";
  start_app();
  click_text("button", "New");
  click_text("[role=dialog] button span", "Blank Project");
  // press_keys names no element and types wherever the focus is, so the focus must have arrived
  // before the first key.
  ASSERT_TRUE(driver_.wait_for("document.activeElement?.id === 'new-project-name'"))
      << driver_.run_sync("return document.activeElement?.outerHTML;").dump();
  // Enter is tried on an empty name and then on a single space; both count as blank.
  driver_.press_keys({kEnter});
  driver_.press_keys({" "});
  driver_.press_keys({kEnter});
  // Nothing should happen, so there is no change to wait for; the pause gives a wrongly started
  // creation time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(driver_.run_sync("return !!document.querySelector('#new-project-name');").get<bool>());
  EXPECT_EQ(project_count(), 0u);
  for (const char* key : {"\uE003", "K", "e", "y", "s"}) driver_.press_keys({key});  // Backspace, then "Keys"
  driver_.press_keys({kEnter});
  // The second Enter follows at once, while the first creation may still be running; the count of
  // one below shows that it started no other.
  driver_.press_keys({kEnter});
  EXPECT_TRUE(header_reads("Keys")) << text_of("[data-testid=header-title]");
  // The closed dialog marks the creation as finished, so the count is not taken too early.
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[role=dialog]')"));
  EXPECT_EQ(project_count(), 1u);

  click_text("button", "New Workspace");
  ASSERT_TRUE(driver_.wait_for("document.activeElement?.id === 'workspace-name'"));
  driver_.press_keys({kEnter});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(driver_.run_sync("return !!document.querySelector('#workspace-name');").get<bool>());
  for (const char* key : {"W", "s"}) driver_.press_keys({key});
  driver_.press_keys({kEnter});
  driver_.press_keys({kEnter});
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[role=dialog]')"));
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=projects-group]').textContent.includes('Ws Projects')"));
  const json::Value workspaces = native_ok("get_all_workspaces");
  EXPECT_EQ(workspaces.size(), 1u) << workspaces.dump();
}

TEST_F(DialogsE2E, HistoryShowsCountsRateAndDurationsNewestFirst) {
  start_app();
  const std::string id = create_project("Runs")["id"];
  // The records are stored natively, so the reload below is what brings both the project and its
  // runs to the page.
  native_ok("create_test_run_records", {{"projectId", id}});
  reload_page();
  click_text("button", "History");
  ASSERT_TRUE(driver_.wait_for("document.querySelectorAll('[data-testid=history-row]').length === 3"));
  EXPECT_TRUE(page_text_has("Run History - Runs"));
  // Spans without text are dropped before comparing. Two successes out of three are 66.7%, shown
  // rounded as 67%.
  EXPECT_EQ(driver_.run_sync("return [...document.querySelectorAll('[data-testid=history-summary] span')].map((s) => s.textContent).filter(Boolean);"),
            json::Value::parse(R"(["3 total runs","Success rate: 67%"])"));
  // The order is the point here: the runs differ in duration, so a list sorted the other way would
  // read 30s, 40s, 50s.
  EXPECT_EQ(driver_.run_sync("return [...document.querySelectorAll('[data-testid=history-duration]')].map((d) => d.textContent);"),
            json::Value::parse(R"(["50s","40s","30s"])"));
  EXPECT_TRUE(page_text_has("Daily Sync"));
}

TEST_F(DialogsE2E, HeaderDeleteAsksFirstAndCancellingKeepsTheProject) {
  start_app();
  create_project("Keep me");
  reload_page();
  ASSERT_TRUE(header_reads("Keep me"));
  click_text("header button", "Delete");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[role=alertdialog]')"));
  EXPECT_TRUE(page_text_has("This will permanently delete \"Keep me\". This action cannot be undone."));
  click_text("[role=alertdialog] button", "Cancel");
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[role=alertdialog]')"));
  EXPECT_EQ(project_count(), 1u);
  EXPECT_TRUE(header_reads("Keep me"));

  click_text("header button", "Delete");
  click_text("[role=alertdialog] button", "Delete project");
  // With no project left to select, the title falls back to the application's name. Waiting for it
  // also lets the deletion finish before the count.
  EXPECT_TRUE(header_reads("Gleanary"));
  EXPECT_EQ(project_count(), 0u);
}

TEST_F(DialogsE2E, BrowserSettingsReadHeadlessStrictlyAndConfirmClearing) {
  start_app();
  // Stored before the reload so that the page reads it while loading. Only the exact text "true"
  // turns the switch on, so "TRUE" must leave it off.
  driver_.run_sync("localStorage.setItem('browser.headless', 'TRUE');");
  reload_page();
  const std::string profile = native_ok("get_browser_session_info")["user_data_path"];
  fs::create_directories(fs::path(profile) / "Default");
  const fs::path cookies = fs::path(profile) / "Default/Cookies";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // dialog looks at the profile.
  std::ofstream(cookies) << "cookie jar";

  click_text("header button", "Browser");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=headless-switch]')"));
  EXPECT_EQ(driver_.run_sync("return document.querySelector('[data-testid=headless-switch]').getAttribute('aria-pressed');"), "false");
  ASSERT_TRUE(page_text_has("Exists"));
  EXPECT_TRUE(page_text_has("Available"));
  EXPECT_TRUE(page_text_has(profile));

  // Declining the confirmation sends nothing.
  click_text("[role=dialog] button", "Clear Session Data");
  EXPECT_EQ(alert_text(),
            "Are you sure you want to clear the browser session? This will remove all cookies, history, and saved login data.");
  answer_alert(false);
  // Declining changes nothing visible, so a short pause stands in for a wait before checking that
  // the file is still there.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(fs::exists(cookies));

  click_text("[role=dialog] button", "Clear Session Data");
  // Called only to wait until the confirmation is open; its text was checked above.
  alert_text();
  answer_alert(true);
  // The dialog stays open and drops "Available" once the clearing is done, so the file check below
  // does not race with it.
  EXPECT_TRUE(driver_.wait_for("!document.querySelector('[role=dialog]').textContent.includes('Available')"))
      << text_of("[role=dialog]");
  EXPECT_FALSE(fs::exists(cookies));

  // The switch stores the exact text.
  driver_.click(driver_.find("[data-testid=headless-switch]"));
  // The switch was off, so one click turns it on and replaces the stored "TRUE" with lower-case
  // "true".
  EXPECT_EQ(local_storage("browser.headless"), "true");
}

}  // namespace
}  // namespace gleanary::e2e
