// What GTK draws over the page (a script alert and confirm, a drop-down's open list) is in
// the theme's dark variant, read from the X server: WebDriver's screenshots hold only the page.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <tuple>
#include <thread>

#include "e2e/page_fixture.h"
#include "e2e/x_screen.h"
#include "support/child_process.h"

namespace gleanary::e2e {
namespace {

using namespace std::chrono_literals;

struct Looks {
  double alert = 0, confirm = 0, list = 0;
};

// Opens each piece in the window `driver` shows and reads its mean luminance.
void look_at_native_pieces(const testing::WindowDriver& driver, Looks& looks) {
  XScreen screen(driver.display());
  ASSERT_TRUE(screen.open());
  const std::vector<ScreenBox> windows = screen.top_windows();
  ASSERT_EQ(windows.size(), 1u);
  const ScreenBox main = windows.front();
  // The web view draws its script dialog in its middle, over the page.
  const ScreenBox middle{main.x + main.width / 2 - 100, main.y + main.height / 2 - 40, 200, 80};
  for (auto [kind, seen] : {std::pair{"alert", &looks.alert}, std::pair{"confirm", &looks.confirm}}) {
    driver.run_sync(std::string("setTimeout(() => window.") + kind + "('Dark?'), 0);");
    bool open = false;
    for (int i = 0; i < 100 && !open; ++i) {
      open = driver.http("GET", "/session/" + driver.session() + "/alert/text", nullptr).status == 200;
      if (!open) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(open) << kind;
    std::this_thread::sleep_for(300ms);  // drawn
    *seen = screen.mean_luminance(middle).value_or(-1);
    driver.post("/alert/dismiss", json::Value::object());
  }

  driver.run_sync(R"JS(
    const s = document.createElement('select');
    s.style.cssText = 'position:fixed;left:400px;top:300px;width:200px;height:24px;z-index:2147483647';
    for (const t of ['One', 'Two', 'Three']) s.append(new Option(t));
    document.body.append(s);
  )JS");
  // Clicked as a user would: WebDriver's click on a drop-down picks without opening it.
  const testing::Finished clicked =
      driver.xdotool({"mousemove", std::to_string(main.x + 450), std::to_string(main.y + 312), "click", "1"});
  ASSERT_TRUE(clicked.started && !clicked.timed_out);
  std::vector<ScreenBox> now;
  for (int i = 0; i < 50 && now.size() < 2; ++i) {
    std::this_thread::sleep_for(100ms);
    now = screen.top_windows();
  }
  ASSERT_EQ(now.size(), 2u) << "the list did not open";
  std::this_thread::sleep_for(300ms);
  looks.list = screen.mean_luminance(now.back()).value_or(-1);
}

class NativeLookE2E : public PageE2E {};

TEST_F(NativeLookE2E, ScriptDialogsAndADropDownListAreDarkAsThePage) {
  if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  start_app();
  Looks dark;
  look_at_native_pieces(driver_, dark);
  driver_.close_app();

  // The same window with GTK's theme forced to its light variant, for comparison.
  setenv("GTK_THEME", "Adwaita", 1);
  std::filesystem::create_directories(home_.path() / "light");
  testing::WindowDriver light_driver;
  const std::string started = light_driver.start(home_.path() / "light");
  unsetenv("GTK_THEME");
  ASSERT_EQ(started, "");
  ASSERT_EQ(light_driver.open_app(kApp), "");
  ASSERT_TRUE(light_driver.wait_for("document.querySelector('[data-testid=header-title]')"));
  Looks light;
  look_at_native_pieces(light_driver, light);
  light_driver.close_app();

  std::cout << "mean luminance dark/light: alert " << dark.alert << "/" << light.alert << ", confirm " << dark.confirm
            << "/" << light.confirm << ", list " << dark.list << "/" << light.list << "\n";
  for (auto [name, d, l] : {std::tuple{"alert", dark.alert, light.alert}, std::tuple{"confirm", dark.confirm, light.confirm},
                            std::tuple{"list", dark.list, light.list}}) {
    EXPECT_GE(d, 0) << name;
    EXPECT_LT(d, 100) << name;
    EXPECT_LT(d, l / 2) << name;
  }
}

}  // namespace
}  // namespace gleanary::e2e
