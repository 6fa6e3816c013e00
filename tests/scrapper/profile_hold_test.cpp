// The hold on the persistent profile without a browser: a second holder waits, and its wait
// ends when the holder lets go, when the run is cancelled, or at its limit.
#include "scrapper/profile_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "scrapper/profile.h"
#include "scrapper/session_setup.h"
#include "support/temp_home.h"

namespace gleanary::scrapper {
namespace {

using namespace std::chrono_literals;

// Pits hold_profile against itself on a temporary home: the test thread keeps a hold while a
// second thread asks for another, and each table row then ends that wait in its own way. The
// second thread reports through a wait callback and an `ended` flag, so the test acts once the
// wait has truly begun. A further test covers a free profile, and a hold that must survive
// clearing the profile folder.
TEST(ProfileHold, AWaitEndsWhenTheHolderLetsGoOrByTheRunsCancelOrAtItsLimit) {
  testing::TempHome home;
  struct Case {
    const char* label;
    std::function<void(ProfileHold&, std::atomic<bool>&)> meanwhile;
    std::chrono::milliseconds limit;
    const char* error;  // none: the waiter gets the profile
  };
  const Case cases[] = {
      {"holder lets go", [](ProfileHold& held, std::atomic<bool>&) { held.reset(); }, 20s,
       nullptr},
      {"run cancelled", [](ProfileHold&, std::atomic<bool>& cancel) { cancel = true; }, 20s,
       "Execution cancelled by user"},
      {"limit passes", [](ProfileHold&, std::atomic<bool>&) {}, 1s,
       "Timed out waiting for the browser another run is using"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto held = hold_profile({});
    ASSERT_TRUE(held.ok()) << held.error();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> waits{0};
    std::atomic<bool> ended{false};
    // Starts as an error, so a second call that never delivered a result cannot pass for success.
    Result<ProfileHold> waiter = make_error("not run");
    std::thread second([&] {
      waiter = hold_profile({cancel, c.limit, [&] { ++waits; }});
      ended = true;
    });
    // Polls up to 2 s for the callback, then gives the call another 200 ms in which to return
    // wrongly. The shortest limit, 1 s, has to stay well above those 200 ms or the third row would
    // end early.
    for (int i = 0; i < 200 && waits == 0; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(ended);
    c.meanwhile(*held, *cancel);
    second.join();
    // The callback announces the wait once, not once per retry.
    EXPECT_EQ(waits, 1);
    if (c.error == nullptr) {
      ASSERT_TRUE(waiter.ok()) << waiter.error();
      EXPECT_TRUE(*waiter);
    } else {
      ASSERT_FALSE(waiter.ok());
      EXPECT_EQ(waiter.error(), c.error);
    }
  }
}

TEST(ProfileHold, AFreeProfileIsTakenAtOnceAndClearingTheProfileKeepsItHeld) {
  testing::TempHome home;
  int waits = 0;
  auto held = hold_profile({nullptr, 0ms, [&] { ++waits; }});
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_EQ(waits, 0);
  // The lock lies beside the profile folder rather than inside it, so emptying the folder leaves
  // the lock file alone.
  EXPECT_EQ(profile_lock_path().parent_path(), browser_profile_dir().parent_path());

  std::filesystem::create_directories(browser_profile_dir() / "Default");
  ASSERT_TRUE(clear_browser_session().ok());
  auto second = hold_profile({nullptr, 300ms, nullptr});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Timed out waiting for the browser another run is using");
  held->reset();
  EXPECT_TRUE(hold_profile({nullptr, 0ms, nullptr}).ok());
}

}  // namespace
}  // namespace gleanary::scrapper
