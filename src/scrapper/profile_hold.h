#pragma once
// One browser on the persistent profile at a time. A second Chrome started on the folder hands
// its window to the Chrome already there and exits, and ChromeDriver then drives that other
// run's browser. So a run holds the profile from before its browser starts until its session
// is deleted, and a run that finds it held waits. The hold is a file lock beside the folder:
// runs of other processes on the same folder (the harness, a second window) wait as well, and
// clearing the profile leaves the lock file alone.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "common/result.h"
#include "scrapper/executor.h"

namespace gleanary::scrapper {

// The profile stays held while the last reference lives.
using ProfileHold = std::shared_ptr<const void>;

// How long and on what terms a run waits for the profile.
struct ProfileWait {
  CancelFlag cancel;  // found set while waiting: the wait ends with kWaitCancelled
  std::chrono::milliseconds limit = std::chrono::minutes(30);
  std::function<void()> on_wait;  // called once, when the profile is first found held
};

// The text a wait ended by the run's cancel fails with: the run's own cancellation text.
inline constexpr std::string_view kWaitCancelled = "Execution cancelled by user";

// The profile folder's path with ".lock" appended.
std::filesystem::path profile_lock_path();

// Takes the profile, waiting while another holder has it. Fails with kWaitCancelled, with
// "Timed out waiting for the browser another run is using", or with the file system's text
// when the lock file cannot be made. A new browser session keeps the hold until its Delete
// Session has been answered (webdriver::Session::keep_until_quit).
Result<ProfileHold> hold_profile(const ProfileWait& wait);

}  // namespace gleanary::scrapper
