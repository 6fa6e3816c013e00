// Tray icon files go only where icon files may be: the application's own folders, decided on
// as opened, also while another process keeps swapping the folder for a link leading out.
#include <gtest/gtest.h>
#include <stdio.h>
#include <fcntl.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/resources/tray_icon.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// The sole allowed root is the app folder inside a fresh temporary base. The outside folder is its
// sibling, so anything that appears there has escaped the root.
class TrayIconFile : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = testing::make_temp_dir("gleanary-tray");
    root_ = base_ / "app";
    outside_ = base_ / "outside";
    fs::create_directories(root_);
    fs::create_directories(outside_);
  }
  void TearDown() override {
    // The error code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  Result<fs::path> write(const fs::path& folder, const std::string& name) const {
    return write_icon_file(folder, name, "PNG", {root_});
  }
  // Full text of the refusal, naming the root and the folder as the caller passed it, not the
  // place a link resolves to.
  std::string refusal(const fs::path& folder) const {
    return "the tray icon folder must be inside " + root_.string() + ": " + folder.string();
  }

  fs::path base_, root_, outside_;
};

TEST_F(TrayIconFile, MakesMissingFoldersWithinTheRootsAndNothingElsewhere) {
  const fs::path folder = root_ / "a/b";
  auto written = write(folder, "i-1.png");
  ASSERT_TRUE(written) << written.error();
  // The returned path is compared with the canonical folder, which exists only once the write has
  // made both a and b.
  EXPECT_EQ(*written, fs::canonical(folder) / "i-1.png");
  EXPECT_EQ(testing::read_file(*written), "PNG");

  struct Outside {
    const char* what;
    fs::path folder;
    // Where the folder would appear if it were made by mistake: root/link/icons resolves through
    // the link to outside/icons.
    fs::path not_made;
  };
  fs::create_symlink(outside_, root_ / "link");
  // The parent exists, so only the last component, icons, is missing and creating it would be
  // possible.
  fs::create_directories(base_ / "other");
  for (const Outside& o :
       {Outside{"a folder beside the root", base_ / "other/icons", base_ / "other/icons"},
        Outside{"a link in the root leading out", root_ / "link/icons", outside_ / "icons"}}) {
    SCOPED_TRACE(o.what);
    auto refused = write(o.folder, "i-2.png");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), refusal(o.folder));
    EXPECT_FALSE(fs::exists(o.not_made));
  }
  EXPECT_TRUE(fs::is_empty(outside_));
}

TEST_F(TrayIconFile, AFolderSwappedForALinkMeanwhileNeverLeadsOut) {
  const fs::path folder = root_ / "icons";
  const fs::path swap = root_ / "icons.swap";
  fs::create_directories(folder);
  // RENAME_EXCHANGE needs both names to exist, so the link is in place before the thread starts.
  fs::create_symlink(outside_, swap);
  std::atomic<bool> stop{false};
  // The folder and a link to outside trade places atomically, over and over.
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  });
  int written = 0, refused = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "i-" + std::to_string(i) + ".png";
    auto r = write(folder, name);
    if (r) {
      ++written;
      // The real folder may bear either name at that moment, so only its parent is checked:
      // app/icons/i-5.png and app/icons.swap/i-5.png both pass.
      EXPECT_EQ(r->parent_path().parent_path(), fs::canonical(root_)) << *r;
    } else {
      // Refused on the real path, or the link found where the folder was.
      ++refused;
      const std::string link_found = "failed to write the tray icon at path: " +
                                     (folder / name).string() + " with error: Not a directory";
      EXPECT_TRUE(r.error() == refusal(folder) || r.error() == link_found) << r.error();
    }
  }
  // The loop above uses only non-fatal checks, so control always gets here; returning with the
  // thread still joinable would terminate the process.
  stop = true;
  swapper.join();
  EXPECT_TRUE(fs::is_empty(outside_)) << fs::directory_iterator(outside_)->path();
  // Both outcomes must occur, otherwise the swapping never met a write and the test proved
  // nothing.
  EXPECT_GT(written, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace gleanary::shell
