// Layout, project state and the sidebar in the real window.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/page_fixture.h"
#include "support/png_image.h"

namespace gleanary::e2e {
namespace {
namespace fs = std::filesystem;

// Two routes meet in these tests: create_project and the other native commands change the stored
// data behind the page's back, while the remaining helpers click and read the page itself. That is
// why the tests call reload_page() after creating something natively and before looking for it in
// the sidebar. Entries are found by the exact text of the first truncated span inside the li's
// button, so titles within one test have to be distinct.
class SidebarE2E : public PageE2E {
 protected:
  // The default nullptr becomes JSON null, which leaves the project outside any workspace.
  json::Value create_project(const std::string& name, const json::Value& workspace = nullptr) {
    return native_ok("create_project", {{"request", {{"name", name}, {"color", "bg-[#4589ff]"}, {"workspace_id", workspace}}}});
  }

  // Opens the menu of the sidebar entry titled `title` and clicks `item`.
  void entry_menu(const std::string& title, const std::string& item) {
    // dump() turns the title into a quoted and escaped JavaScript literal, so a quote or backslash
    // in it cannot break the script. The ?. skips list items that hold no such button.
    const std::string entry = "[...document.querySelectorAll('li')].find((li) => li.querySelector('button span.truncate')?.textContent === " +
                              json::Value(title).dump() + ")";
    ASSERT_TRUE(driver_.wait_for(entry)) << title;
    // A found element comes back as an object whose single member holds the element's id, which is
    // what begin() picks out below. Null, for an entry without a menu button, stops at the next
    // check.
    json::Value button = driver_.run_sync("return " + entry + ".querySelector('button[aria-haspopup]');");
    ASSERT_TRUE(button.is_object()) << button.dump();
    // A click that does not succeed is tried again every 50 ms, up to 40 times, so about two
    // seconds are allowed for the button to become clickable.
    for (int i = 0; i < 40 && !driver_.click(button.begin()->get<std::string>()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    click_text("[role=menuitem]", item);
  }

  std::string entry_subtitle(const std::string& title) {
    json::Value v = driver_.run_sync(
        "const li = [...document.querySelectorAll('li')].find((li) => li.querySelector('button span.truncate')?.textContent === " +
        json::Value(title).dump() + "); return li ? li.querySelectorAll('span.truncate')[1].textContent : null;");
    return v.is_string() ? v.get<std::string>() : "<none>";
  }

  // The lists load after the main screen shows, so the text is waited for.
  bool subtitle_becomes(const std::string& title, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (entry_subtitle(title) == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The whole title has to match, and it is waited for because the selection settles after the
  // page has loaded.
  bool header_reads(const std::string& title) {
    return driver_.wait_for("document.querySelector('[data-testid=header-title]').textContent === " +
                            json::Value(title).dump());
  }

  // Reads the state once, without waiting. It suits a settled page; after a toggle the tests wait
  // on the attribute instead.
  std::string sidebar_state() {
    json::Value v = driver_.run_sync("return document.querySelector('[data-slot=sidebar]').dataset.state;");
    return v.is_string() ? v.get<std::string>() : "";
  }
};

TEST_F(SidebarE2E, PageInvokeRejectsWithThePlainNativeText) {
  start_app();
  json::Value missing = native("nope");
  EXPECT_EQ(missing["err"], "Command nope not found") << missing.dump();
  EXPECT_EQ(missing["type"], "string");
  // The document the window loads, and the route it is shown under.
  EXPECT_EQ(driver_.run_sync("return [document.documentElement.lang, document.documentElement.className, location.pathname];"),
            json::Value::parse(R"(["en","dark","/"])"));
  EXPECT_EQ(text_of("[data-testid=header-title]"), "Gleanary");
  EXPECT_EQ(text_of("[data-testid=header-status]"), "• No project selected");
}

// "Older" is clicked before "Doomed" so that the fallback can be told apart: the header has to
// show the newest remaining project, not the one selected previously.
TEST_F(SidebarE2E, StoredIdOfADeletedProjectSelectsTheNewestAndStaysStored) {
  start_app();
  create_project("Older");
  create_project("Newest");
  const std::string doomed = create_project("Doomed")["id"];
  reload_page();
  // A click stores the selection.
  click_text("[data-testid=project-entry] span.truncate", "Older");
  click_text("[data-testid=project-entry] span.truncate", "Doomed");
  // Without this the test could pass with nothing stored, as the newest project might then be
  // chosen for that reason alone.
  ASSERT_EQ(local_storage("activeProjectId"), doomed);
  // Deleting through the native command keeps the page's own delete handling out of it, so the
  // stored id is left pointing at a project that no longer exists.
  native_ok("delete_project", {{"id", doomed}});
  reload_page();
  EXPECT_TRUE(header_reads("Newest")) << text_of("[data-testid=header-title]");
  EXPECT_EQ(local_storage("activeProjectId"), doomed);
}

// One project travels from standalone to the workspace and back. The two subtitles count it at
// each stop: 1 standalone, then 1 in "Client A" and 0 standalone, then 1 standalone again.
TEST_F(SidebarE2E, KeepingProjectsOfADeletedWorkspaceMakesThemStandalone) {
  start_app();
  create_project("Loose");
  reload_page();
  EXPECT_TRUE(subtitle_becomes("Standalone Projects", "1 projects")) << entry_subtitle("Standalone Projects");

  click_text("button", "New Workspace");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('#workspace-name')"));
  // The button is looked up once, before any typing, and the same element is clicked after the
  // name has enabled it.
  const std::string create = driver_.find_by_text("button", "Create Workspace");
  EXPECT_EQ(driver_.run_sync("return document.querySelector('#workspace-name').closest('[role=dialog]')"
                             ".querySelector('button:disabled')?.textContent;"),
            "Create Workspace");
  // A name made only of spaces has to leave the button disabled.
  driver_.send_keys(driver_.find("#workspace-name"), "   ");
  EXPECT_TRUE(driver_.run_sync("return [...document.querySelectorAll('button')].find((b) => b.textContent === 'Create Workspace').disabled;")
                  .get<bool>());
  // These keys are added to the three spaces already in the field, so the name has blanks at both
  // ends. The later lookups compare with exactly "Client A" and therefore also prove that it was
  // trimmed.
  driver_.send_keys(driver_.find("#workspace-name"), "Client A  ");
  driver_.click(create);
  // The new workspace is selected, without a project.
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=projects-group]').textContent.includes('Client A Projects')"));
  EXPECT_EQ(text_of("[data-testid=header-title]"), "Gleanary");
  EXPECT_TRUE(subtitle_becomes("Client A", "0 projects")) << entry_subtitle("Client A");
  EXPECT_TRUE(text_of("[data-testid=projects-group]").find("No projects in this workspace yet.") != std::string::npos);

  // The empty workspace is selected at this point, so the view goes back to the standalone
  // projects, where "Loose" and its menu can be reached.
  click_text("[data-testid=standalone-entry] span.truncate", "Standalone Projects");
  entry_menu("Loose", "Move to");
  click_text("[role=menuitem]", "Client A");
  // The view follows the moved project into its new workspace, and the project is the selected one
  // there.
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=projects-group]').textContent.includes('Client A Projects')"));
  EXPECT_TRUE(header_reads("Loose"));
  EXPECT_TRUE(subtitle_becomes("Client A", "1 projects")) << entry_subtitle("Client A");
  EXPECT_TRUE(subtitle_becomes("Standalone Projects", "0 projects")) << entry_subtitle("Standalone Projects");

  entry_menu("Client A", "Delete Workspace");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[role=alertdialog]')"));
  EXPECT_TRUE(text_of("[role=alertdialog]").find("Choose what should happen to projects inside \"Client A\".") != std::string::npos);
  click_text("[role=alertdialog] button", "Keep projects");
  // Waiting for no workspace entry at all works because "Client A" is the only workspace in this
  // test.
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[data-testid=workspace-entry]')"));
  ASSERT_TRUE(driver_.wait_for("document.querySelector('[data-testid=projects-group]').textContent.includes('Standalone Projects')"));
  EXPECT_TRUE(subtitle_becomes("Standalone Projects", "1 projects")) << entry_subtitle("Standalone Projects");
  // Only the first eight characters, the length of "Just now", are compared; whatever follows in
  // the subtitle is left open.
  EXPECT_EQ(entry_subtitle("Loose").substr(0, 8), "Just now");
  EXPECT_TRUE(header_reads("Loose"));
}

// The expected file name shows the rule: letters become lower case, and the space and the # each
// become an underscore, so "My Shop #1" gives my_shop__1 with two underscores in a row.
TEST_F(SidebarE2E, ExportSavesTheFileUnderTheProjectNameWithATwoSpaceIndent) {
  start_app();
  create_project("My Shop #1");
  reload_page();
  entry_menu("My Shop #1", "Export Project");
  const fs::path file = home_.path() / "Downloads/my_shop__1_export.json";
  for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(file));
  // The file can exist before its content is complete, so the writer gets a moment before the text
  // is parsed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  const json::Value record = json::Value::parse(text.str());
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  // The expected order is not alphabetical, so this relies on json::Value keeping the keys in the
  // order they have in the file.
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "exported_at", "project", "blocks", "connections"}));
  EXPECT_EQ(record["project"]["name"], "My Shop #1");
  // Dumping the parsed record again with an indent of two has to give the same bytes, which also
  // rules out a trailing newline.
  EXPECT_EQ(text.str(), record.dump(2));
}

// "Chosen" is deliberately not the newest project. After the restart its title can only come from
// the stored selection, not from the fallback to the newest.
TEST_F(SidebarE2E, ControlBTogglesTheSidebarFromAnInputAndARestartKeepsTheSelection) {
  start_app();
  create_project("Chosen");
  create_project("Newer");
  reload_page();
  click_text("[data-testid=project-entry] span.truncate", "Chosen");
  ASSERT_TRUE(header_reads("Chosen"));
  EXPECT_EQ(sidebar_state(), "expanded");

  click_text("button", "New Workspace");
  ASSERT_TRUE(driver_.wait_for("document.querySelector('#workspace-name')"));
  driver_.click(driver_.find("#workspace-name"));
  // The shortcut has to be pressed while the field has the focus, otherwise the case of typing in
  // an input is not tested.
  ASSERT_TRUE(driver_.wait_for("document.activeElement.id === 'workspace-name'"));
  driver_.press_keys({"\xEE\x80\x89", "b"});  // Control + b
  EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-slot=sidebar]').dataset.state === 'collapsed'"));
  // The shortcut must not leave its letter in the field.
  EXPECT_EQ(driver_.run_sync("return document.querySelector('#workspace-name').value;"), "");
  driver_.press_keys({"\xEE\x80\x89", "b"});
  EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-slot=sidebar]').dataset.state === 'expanded'"));
  click_text("[role=dialog] button", "Cancel");
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[role=dialog]')"));

  // Collapsed by the header's button, and brought back by it.
  click_text("button", "Toggle Sidebar");
  EXPECT_TRUE(driver_.wait_for("document.querySelector('[data-slot=sidebar]').dataset.state === 'collapsed'"));

  // The sidebar is collapsed when the application goes down and expanded when it returns: the
  // selection survives a restart, the collapsed state does not.
  restart_app();
  EXPECT_TRUE(header_reads("Chosen")) << text_of("[data-testid=header-title]");
  EXPECT_EQ(sidebar_state(), "expanded");
}

// The workspace is deleted natively while its edit dialog is open, so the save refers to an id
// that is gone.
TEST_F(SidebarE2E, AWorkspaceSaveThatFailsIsShownToTheUser) {
  start_app();
  const std::string id = native_ok("create_workspace", {{"request", {{"name", "Gone soon"}, {"color", "bg-[#ee5396]"}}}})["id"];
  reload_page();
  entry_menu("Gone soon", "Edit Workspace");
  // The form has to show the stored name before anything is typed after it.
  ASSERT_TRUE(driver_.wait_for("document.querySelector('#workspace-name')?.value === 'Gone soon'"));
  native_ok("delete_workspace", {{"id", id}, {"deleteProjects", false}});
  driver_.send_keys(driver_.find("#workspace-name"), " again");
  click_text("[role=dialog] button", "Save Workspace");
  // The provider answers null; the dialog closes and says so instead of failing silently.
  EXPECT_EQ(alert_text(), "Failed to update workspace");
  // An open alert holds up scripts in the page, so it is answered before the waits below look at
  // the document.
  answer_alert(true);
  EXPECT_TRUE(driver_.wait_for("!document.querySelector('[role=dialog]')"));
  // The entry of the deleted workspace also has to leave the sidebar, although the page was never
  // reloaded.
  EXPECT_TRUE(driver_.wait_for("!document.querySelector('[data-testid=workspace-entry]')"));
}

// WebKit's overlay scrollbar fades in and out at 60 frames a second for seconds after the
// pointer crosses its list, so the window would not rest; the list scrolls without one.
TEST_F(SidebarE2E, ALongProjectListDrawsNoScrollbarOnceThePointerHasCrossedIt) {
  start_app();
  for (int i = 0; i < 20; ++i) create_project("Project " + std::to_string(i));
  reload_page();
  const std::string list = "document.querySelector('[data-testid=projects-group]').parentElement";
  // The list needs more than 100 pixels of hidden content, or the wheel check at the end could not
  // get scrollTop past 100.
  ASSERT_TRUE(driver_.wait_for(list + ".scrollHeight > " + list + ".clientHeight + 100"));
  // The rounded edges serve both as pointer coordinates and as pixel positions in the screenshot,
  // which requires one image pixel per page pixel.
  const json::Value box = driver_.run_sync("const r = " + list + ".getBoundingClientRect();" +
                                           " return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)];");
  const int left = box[0].get<int>(), top = box[1].get<int>(), right = box[2].get<int>(), bottom = box[3].get<int>();

  json::Value steps = json::Value::array();
  // Three stops down the middle of the list, kept 40 pixels away from its ends, make the pointer
  // really cross it.
  for (int y : {top + 40, (top + bottom) / 2, bottom - 40}) {
    steps.push_back({{"type", "pointerMove"}, {"duration", 100}, {"x", (left + right) / 2}, {"y", y}});
  }
  // The last move takes the pointer out of the list, 400 pixels to the right of its edge.
  steps.push_back({{"type", "pointerMove"}, {"duration", 100}, {"x", right + 400}, {"y", 30}});
  pointer(steps);
  // Long enough for the page to redraw, and short enough that a scrollbar, which lingers for
  // seconds, would still be in the picture.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));

  // The list's right padding, where a scrollbar is drawn, has the colour of its left padding.
  const auto shot = testing::decode_png(driver_.screenshot_png());
  ASSERT_TRUE(shot.has_value());
  int drawn = 0;
  // Every second row is compared with its own pixel near the left edge, so a background that
  // changes down the list does no harm. The columns run from right - 8 to right - 2.
  for (int y = top + 4; y < bottom - 4; y += 2) {
    const testing::Rgba bg = shot->at(left + 2, y);
    for (int x = right - 8; x < right - 1; ++x) {
      const testing::Rgba c = shot->at(x, y);
      // The three channel differences are added up, and 12 is still tolerated: a pixel 4 brighter
      // in each channel passes, one that differs by 5, 4 and 4 counts as drawn.
      if (std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > 12) ++drawn;
    }
  }
  EXPECT_EQ(drawn, 0) << "pixels drawn in the list's right padding";

  // The wheel still scrolls it.
  driver_.post("/actions", {{"actions", {{{"type", "wheel"}, {"id", "wheel"}, {"actions", {{{"type", "scroll"}, {"x", (left + right) / 2}, {"y", (top + bottom) / 2}, {"deltaX", 0}, {"deltaY", 300}, {"duration", 100}}}}}}}});
  EXPECT_TRUE(driver_.wait_for(list + ".scrollTop > 100")) << "the list does not scroll under the wheel";
}

}  // namespace
}  // namespace gleanary::e2e
