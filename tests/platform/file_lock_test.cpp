// The lock that keeps one browser on the persistent profile: exclusive between holders in one
// process and in others, ended by its holder's release or death, never kept alive by a child.
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace gleanary::platform {
namespace {

namespace fs = std::filesystem;

// Whether another process gets the lock at once (flock(1) of util-linux, -n: no waiting).
bool other_process_gets(const fs::path& path) {
  testing::SpawnOptions options;
  options.argv = {"flock", "-n", path.string(), "true"};
  auto run = testing::run_to_end(options, std::chrono::seconds(10));
  EXPECT_TRUE(run.started && !run.timed_out && WIFEXITED(run.wait_status));
  return WEXITSTATUS(run.wait_status) == 0;
}

bool free_now(const fs::path& path) {
  auto lock = FileLock::try_lock(path);
  EXPECT_TRUE(lock.ok()) << lock.error();
  return lock.ok() && lock->has_value();
}

TEST(FileLock, OneHolderAtATimeHereAndInOtherProcesses) {
  const fs::path dir = testing::make_temp_dir("gleanary-lock");
  const fs::path path = dir / "profile.lock";
  {
    auto held = FileLock::try_lock(path);
    ASSERT_TRUE(held.ok() && held->has_value());
    EXPECT_FALSE(free_now(path));
    EXPECT_FALSE(other_process_gets(path));
    // A child started while it is held does not inherit it.
    auto child = spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(child.ok()) << child.error();
    held->reset();
    EXPECT_TRUE(free_now(path));
    EXPECT_TRUE(other_process_gets(path));
    EXPECT_TRUE(child->kill().ok());
    (void)child->wait();
  }
  {
    // Held by another process, and freed when that process is killed.
    testing::SpawnOptions options;
    // -o: only flock itself holds the lock, not the command it runs.
    options.argv = {"flock", "-o", path.string(), "sleep", "30"};
    options.own_group = true;
    const pid_t holder = testing::spawn_process(options);
    ASSERT_GT(holder, 0);
    bool taken = false;
    for (int i = 0; i < 500 && !taken; ++i) {
      taken = !free_now(path);
      if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(taken);
    testing::end_process(holder, true);
    bool freed = false;
    for (int i = 0; i < 500 && !freed; ++i) {
      freed = free_now(path);
      if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(freed);
  }
  fs::remove_all(dir);
}

TEST(FileLock, ALinkOrAMissingFolderIsAnErrorNotALock) {
  const fs::path dir = testing::make_temp_dir("gleanary-lock");
  fs::create_symlink(dir / "elsewhere", dir / "link.lock");
  const std::pair<fs::path, const char*> cases[] = {
      {dir / "link.lock", "Too many levels of symbolic links"},
      {dir / "missing" / "x.lock", "No such file or directory"},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path.string());
    auto lock = FileLock::try_lock(path);
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error(), text);
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace gleanary::platform
