/*
 * Checks three gates between a page and the machine: which commands it may invoke, which addresses
 * it may open and which file paths it may touch. The first two tests run tables against the shared
 * permission list and a free function, so they need no folders. The FsScopeTest cases build a
 * scratch home and a second folder outside it, then make an FsScope from the folders that
 * platform::user_folders() reports at that moment. The three tables also compare the full text of
 * each refusal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/base/permissions.h"
#include "support/temp_home.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

TEST(CommandPermissions, GrantsOnlyTheListedCommandsToTheMainWindowsOwnPages) {
  const CommandPermissions& acl = command_permissions();
  // The count pins the size of the whole list: granting one more command fails here even when no
  // row below names it, so a deliberate change has to update this number too.
  EXPECT_EQ(acl.allowed_count(), 108u);
  struct Case {
    const char* command;
    const char* label;
    bool local;
    bool allowed;
  };
  // The name, the window label and the origin must all fit. `plugin:event|listen` passes for a
  // local page in "main" and fails as soon as one of the two others changes.
  // `plugin:fs|write_text` is a prefix of the granted `plugin:fs|write_text_file`, so names have
  // to match whole.
  const Case cases[] = {
      {"plugin:event|listen", "main", true, true},
      {"plugin:event|unlisten", "main", true, true},
      {"plugin:dialog|open", "main", true, true},
      {"plugin:fs|write_text_file", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:window|title", "main", true, true},
      {"plugin:event|listen", "main", false, false},   // a remote page
      {"plugin:event|listen", "other", true, false},   // another window
      {"plugin:window|set_size", "main", true, false},
      {"plugin:window|close", "main", true, false},
      {"plugin:webview|create_webview", "main", true, false},
      {"plugin:fs|write_text", "main", true, false},
      {"plugin:shell|execute", "main", true, false},
  };
  for (const Case& c : cases) {
    Status s = acl.check(c.command, c.label, c.local);
    EXPECT_EQ(s.ok(), c.allowed) << c.command << " " << c.label << " " << c.local;
    if (!s) {
      // The text is the same whichever of the three conditions failed.
      EXPECT_EQ(s.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(OpenerScope, AllowsMailTelephoneAndWebAddressesOnly) {
  // Letter case in the scheme does not matter, but a web address needs both slashes:
  // `https:/example.com` is refused although it starts with `https:`. A bare path and an empty
  // string are refused as well.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://localhost:8080/", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:someone@example.com", true},
      {"tel:+123456", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"/usr/bin/xterm", false},
      {"https:/example.com", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    Status s = check_opener_url(url);
    EXPECT_EQ(s.ok(), allowed) << url;
    if (!s) {
      EXPECT_EQ(s.error(), std::string("forbidden url: ") + url);
    }
  }
}

class FsScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `sub` really exists, so a refusal of a path inside it comes from its depth and not from a
    // missing folder.
    fs::create_directories(home_.path() / "Documents/sub");
    fs::create_directories(home_.path() / "Downloads");
    fs::create_directories(home_.path() / "Desktop");
    outside_ = gleanary::testing::make_temp_dir("gleanary-outside");
  }
  void TearDown() override { fs::remove_all(outside_); }

  // Gives the absolute form that the scope wants; the same text without the home prefix is
  // refused.
  std::string at(const std::string& rel) const { return (home_.path() / rel).string(); }

  gleanary::testing::TempHome home_;
  fs::path outside_;
};

TEST_F(FsScopeTest, FoldersAndTheirDirectEntriesOnly) {
  std::ofstream(outside_ / "secret.txt") << "x";
  std::ofstream(home_.path() / "Documents/real.txt") << "x";
  // The links go both ways: two lead out of the allowed folders, one to a file and one to a
  // directory, and the third stays within them.
  fs::create_symlink(outside_ / "secret.txt", home_.path() / "Documents/link-out.txt");
  fs::create_symlink(home_.path() / "Documents/real.txt", home_.path() / "Desktop/link-in.txt");
  fs::create_directory_symlink(outside_, home_.path() / "Documents/outdir");

  FsScope scope(platform::user_folders());
  // A path need not exist to be allowed: `Documents/a.txt` is never created. A `..` refuses the
  // path even where it would lead back to an allowed place, as in `Documents/sub/../a.txt`.
  const std::pair<std::string, bool> cases[] = {
      {at("Documents/a.txt"), true},
      {at("Documents"), true},
      {at("Downloads/export.json"), true},
      {at("Desktop/x"), true},
      {at(".bashrc"), true},  // directly in the home folder
      {at("Desktop/link-in.txt"), true},
      {at("Documents/sub/a.txt"), false},
      {at("Documents/../x"), false},
      {at("Documents/sub/../a.txt"), false},
      {at("Documents/link-out.txt"), false},
      {at("Documents/outdir/new.txt"), false},
      {at("a/b/c.txt"), false},
      {"Documents/a.txt", false},
      {"/etc/passwd", false},
      {"", false},
  };
  for (const auto& [path, allowed] : cases) {
    auto r = scope.check(path);
    EXPECT_EQ(r.ok(), allowed) << path;
    if (!r) {
      EXPECT_EQ(r.error(), "forbidden path: " + path);
    }
  }
}

TEST_F(FsScopeTest, APickedPathIsReachableAndOnlyThatPath) {
  FsScope scope(platform::user_folders());
  const std::string picked = (outside_ / "chosen.json").string();
  const std::string sibling = (outside_ / "other.json").string();
  // Asked before the pick as well, so the later success can come from allow_picked alone.
  EXPECT_FALSE(scope.check(picked).ok());
  scope.allow_picked(picked);
  EXPECT_TRUE(scope.check(picked).ok());
  EXPECT_FALSE(scope.check(sibling).ok());
  // A pick covers one path and nothing below it.
  EXPECT_FALSE(scope.check((outside_ / "chosen.json/inner").string()).ok());
}

TEST_F(FsScopeTest, AnEntryIsJudgedByWhereItIsNotWhereItPoints) {
  std::ofstream(outside_ / "secret.txt") << "x";
  std::ofstream(home_.path() / "Documents/real.txt") << "x";
  fs::create_symlink(outside_ / "secret.txt", home_.path() / "Documents/link-out.txt");
  fs::create_symlink(home_.path() / "Documents/real.txt", outside_ / "link-in.txt");

  FsScope scope(platform::user_folders());
  const std::string link_out = at("Documents/link-out.txt");
  const std::string link_in = (outside_ / "link-in.txt").string();
  // What a link points at decides reads and writes through it...
  EXPECT_FALSE(scope.check(link_out).ok());
  EXPECT_TRUE(scope.check(link_in).ok());
  // ...and where the link itself lies decides removing or moving it.
  EXPECT_EQ(scope.check_entry(link_out).value(), fs::path(link_out));
  auto outside = scope.check_entry(link_in);
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error(), "forbidden path: " + link_in);
  EXPECT_FALSE(scope.check_entry(at("Documents/sub/a.txt")).ok());
}

TEST_F(FsScopeTest, UserDirsFileNamesTheFolders) {
  fs::create_directories(home_.path() / ".config");
  std::ofstream(home_.path() / ".config/user-dirs.dirs")
      << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n"
      << "XDG_DOWNLOAD_DIR=\"" << outside_.string() << "\"\n";
  const platform::UserFolders folders = platform::user_folders();
  EXPECT_EQ(folders.document, home_.path() / "Dokumente");
  // `$HOME/` comes back without its trailing slash; as paths, the two spellings would compare
  // unequal.
  EXPECT_EQ(folders.desktop, home_.path());
  EXPECT_EQ(folders.download, outside_);

  FsScope scope(folders);
  EXPECT_TRUE(scope.check(at("Dokumente/a.txt")).ok());
  EXPECT_TRUE(scope.check((outside_ / "a.txt").string()).ok());
  EXPECT_FALSE(scope.check(at("Documents/sub/a.txt")).ok());
}

}  // namespace
}  // namespace gleanary::shell
