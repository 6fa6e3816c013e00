// Window, screenshot and script commands on a live browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "common/base64.h"
#include "interpreter/live_browser.h"
#include "support/files.h"

namespace gleanary::interpreter_test {
namespace {

using WindowAndScript = LiveBrowser;

// The eight-byte signature that opens every PNG file. It holds no NUL, so building the string from
// the literal keeps all of it, and the tests compare it with the first eight bytes.
const std::string kPngMagic = "\x89PNG\r\n\x1a\n";

using gleanary::testing::read_file;

TEST_F(WindowAndScript, ScreenshotReturnsBase64PngAndWritesOnlyWithAFolder) {
  open("text.html");
  auto bare = run("take_screenshot", "{}");
  ASSERT_TRUE(bare.ok()) << bare.error();
  const json::Value& shot = **bare;
  EXPECT_EQ(shot.begin().key(), "filename");
  // The default name carries a random version 4 UUID: the third group starts with 4 and the fourth
  // with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(shot["filename"].get<std::string>(),
                               std::regex("screenshot_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                          "[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png")))
      << shot["filename"];
  // Without a folder nothing is saved, but the member stays in the answer as null; the image
  // itself travels as base64 in data.
  EXPECT_TRUE(shot["saved_path"].is_null());
  auto png = base64_decode(shot["data"].get<std::string>());
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->substr(0, 8), kPngMagic);

  // Neither folder level exists yet, so the command has to create both.
  const auto folder = home() / "shots" / "deep";
  auto saved = run("take_screenshot",
                   json::Value{{"filename", "page"}, {"save_folder", folder.string()},
                               {"full_page", true}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // A given name is used unchanged: page gets no .png added, unlike the CSV command's names.
  EXPECT_EQ((**saved)["filename"], "page");
  EXPECT_EQ((**saved)["saved_path"], (folder / "page").string());
  EXPECT_EQ(read_file(folder / "page").substr(0, 8), kPngMagic);

  // Only save_folder is created. A sub-folder named inside the file name is not, so the write
  // fails although the folder itself is there.
  auto into_missing = run("take_screenshot",
                          json::Value{{"filename", "sub/x.png"}, {"save_folder", folder.string()}});
  ASSERT_FALSE(into_missing.ok());
  EXPECT_EQ(into_missing.error(), "Failed to save screenshot to " + (folder / "sub/x.png").string() +
                                      ": No such file or directory");

  // A regular file stands where a parent folder is needed, so creating the folder must fail. The
  // reason after the path comes from the system and is left unpinned.
  std::ofstream(home() / "plain_file") << "x";
  const std::string under_file = (home() / "plain_file" / "shots").string();
  auto no_folder = run("take_screenshot", json::Value{{"save_folder", under_file}});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().rfind("Failed to create directory " + under_file + ": ", 0), 0u)
      << no_folder.error();
}

// The cases share one page and run in order: the third reads the title the second has set. When
// the command waits, a thrown error is caught and becomes the result text, with success still
// true. A script returning nothing gives SUCCESS, and a number comes back as text, 42 as "42".
// Without waiting there is no result member.
TEST_F(WindowAndScript, InjectedScriptFailuresAreDataAndTheRunGoesOn) {
  open("text.html");
  const struct {
    const char* params;
    const char* answer;
  } cases[] = {
      {R"j({"js_code":"throw new Error('boom')"})j",
       R"j({"success":true,"result":"ERROR: boom","message":"JavaScript executed successfully"})j"},
      {R"j({"js_code":"document.title = 'Changed'"})j",
       R"j({"success":true,"result":"SUCCESS","message":"JavaScript executed successfully"})j"},
      {R"j({"js_code":"return document.title"})j",
       R"j({"success":true,"result":"Changed","message":"JavaScript executed successfully"})j"},
      {R"j({"js_code":"return 42","timeout":0.5})j",
       R"j({"success":true,"result":"42","message":"JavaScript executed successfully"})j"},
      {R"j({"js_code":"window.fired = 1","wait_for_completion":false})j",
       R"j({"success":true,"message":"JavaScript executed (no wait)"})j"},
  };
  for (const auto& c : cases) {
    auto outcome = run("inject_javascript", c.params);
    ASSERT_TRUE(outcome.ok()) << c.params << ": " << outcome.error();
    // Comparing the serialised text checks the order of the members as well as their values.
    EXPECT_EQ((**outcome).dump(), c.answer) << c.params;
  }
  // The script that was not waited for still ran, and in the page itself, since its variable is
  // visible here.
  EXPECT_EQ(eval("window.fired"), 1);

  // These two failures show up as success false: a throw when not waiting, and a script that does
  // not parse. The step itself still succeeds, so a run continues and must look at the success
  // member.
  for (const char* params : {R"j({"js_code":"throw new Error('boom')","wait_for_completion":false})j",
                             R"j({"js_code":"((("})j"}) {
    auto outcome = run("inject_javascript", params);
    ASSERT_TRUE(outcome.ok()) << params << ": " << outcome.error();
    const json::Value& result = **outcome;
    EXPECT_EQ(result["success"], false) << params;
    EXPECT_FALSE(result["error"].get<std::string>().empty());
    EXPECT_EQ(result["message"], "JavaScript execution failed");
  }
}

// Fractions are cut, not rounded: 1024.9 gives a width of 1024. A width of 5e9, beyond a 32-bit
// integer, is refused with the driver's "invalid argument", while a width given as a string is
// refused with a message naming the parameter.
TEST_F(WindowAndScript, WindowSizeIsSetByTheDriverOrFailsWithItsText) {
  open("text.html");
  const struct {
    const char* params;
    int outer_width;      // 0: the step fails
    const char* failure;  // the start of its text
  } cases[] = {
      {R"({"width":800,"height":600})", 800, ""},
      {R"({"width":1024.9,"height":700.7})", 1024, ""},
      {R"({"width":5e9,"height":600})", 0, "invalid argument"},
      {R"({"width":"800","height":600})", 0, "Missing or invalid number parameter: width"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    auto resized = run("set_window_size", c.params);
    // A failing case has no window to measure, so it ends after its text is compared.
    if (c.outer_width == 0) {
      ASSERT_FALSE(resized.ok());
      EXPECT_EQ(resized.error().rfind(c.failure, 0), 0u) << resized.error();
      continue;
    }
    ASSERT_TRUE(resized.ok()) << resized.error();
    EXPECT_FALSE(resized->has_value());
    EXPECT_EQ(eval("window.outerWidth"), c.outer_width);
  }
  // Sets a known size again, so that the sizes tried above do not outlast the test.
  ASSERT_TRUE(session().set_window_size(1024, 768).ok());
}

}  // namespace
}  // namespace gleanary::interpreter_test
