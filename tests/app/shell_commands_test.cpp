/*
 * Tests the greeting, the choice of the templates address and the launch of the desktop's opener.
 * Each launch test puts a temp folder at the front of PATH, so xdg-open is either a fake script or
 * absent. The fake leaves a record file with its pid, its argument count and its arguments. The
 * tests poll for that file, then check the address it was given and, in one case, that the process
 * was reaped.
 */
#include "app/shell_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.h"

namespace gleanary::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied before the change, since setenv may invalidate the pointer from
  // getenv. An empty string sets the variable to an empty value, while nullopt removes it; the
  // tests need both cases.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    set(value);
  }
  ~ScopedEnv() { set(saved_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Not copied, so the name must outlive the object; callers here pass string literals.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(Greet, PlacesTheNameUnchanged) {
  EXPECT_EQ(greet("Ada"), "Hello, Ada! Welcome to Gleanary.");
  EXPECT_EQ(greet(""), "Hello, ! Welcome to Gleanary.");
  EXPECT_EQ(greet("\"quoted\"\nline {} %s"), "Hello, \"quoted\"\nline {} %s! Welcome to Gleanary.");
}

TEST(TemplatesUrl, DefaultsToTheBuiltInAddressUnlessConfigured) {
  {
    ScopedEnv unset("GLEANARY_TEMPLATES_URL", std::nullopt);
    EXPECT_EQ(templates_url(), kDefaultTemplatesUrl);
  }
  {
    // Set but empty counts as not configured.
    ScopedEnv empty("GLEANARY_TEMPLATES_URL", "");
    EXPECT_EQ(templates_url(), kDefaultTemplatesUrl);
  }
  ScopedEnv set("GLEANARY_TEMPLATES_URL", "https://example.test/templates");
  EXPECT_EQ(templates_url(), "https://example.test/templates");
}

class OpenTemplatesUrl : public ::testing::Test {
 protected:
  void SetUp() override { bin_ = home_.path() / "bin"; fs::create_directories(bin_); }

  // An `xdg-open` that records its pid, its argument count and each argument on a line.
  void install_fake_opener() {
    fs::path script = bin_ / "xdg-open";
    // Writing to a .tmp name and renaming makes the record appear in one step, so a poll for its
    // existence cannot read half of it.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "out='" << (home_.path() / "opened").string() << "'\n"
                          << "{ echo $$; echo $#; printf '%s\\n' \"$@\"; } > \"$out.tmp\"\n"
                          << "mv \"$out.tmp\" \"$out\"\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // The fake's record, once it has written it.
  std::vector<std::string> wait_for_record() {
    fs::path record = home_.path() / "opened";
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // After 30 s without a file the result is empty, and the callers' size check fails.
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // True once the child is gone entirely: exited and reaped, not left as a zombie.
  static bool reaped(const std::string& pid) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // /proc keeps an entry for a zombie, so its disappearance means that the child has been
    // collected.
    while (fs::exists("/proc/" + pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return !fs::exists("/proc/" + pid);
  }

  testing::TempHome home_;
  fs::path bin_;
};

TEST_F(OpenTemplatesUrl, PassesTheAddressAsTheOnlyArgumentAndReapsTheOpener) {
  install_fake_opener();
  // The system folders are kept because the fake script calls mv; the temp folder comes first so
  // that the fake wins.
  ScopedEnv path("PATH", bin_.string() + ":/usr/bin:/bin");
  // Shell metacharacters and blanks reach the opener untouched: no shell is involved.
  const std::string url = "https://example.test/templates?a=1&b=$HOME;echo x 'q'";
  ScopedEnv configured("GLEANARY_TEMPLATES_URL", url);

  Result<std::string> answer = open_templates_url();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "Templates URL opened successfully");

  std::vector<std::string> record = wait_for_record();
  // Pid, count and one argument. Had the address been split at its blanks, the count would be
  // above 1 and more lines would follow.
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[1], "1");
  EXPECT_EQ(record[2], url);
  EXPECT_TRUE(reaped(record[0]));
}

TEST_F(OpenTemplatesUrl, UsesTheBuiltInAddressByDefault) {
  install_fake_opener();
  ScopedEnv path("PATH", bin_.string() + ":/usr/bin:/bin");
  ScopedEnv unset("GLEANARY_TEMPLATES_URL", std::nullopt);

  ASSERT_TRUE(open_templates_url().ok());
  std::vector<std::string> record = wait_for_record();
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[2], kDefaultTemplatesUrl);
}

TEST_F(OpenTemplatesUrl, FailsWithTheSystemTextWhenNoOpenerCanStart) {
  ScopedEnv path("PATH", bin_.string());  // empty folder: no xdg-open anywhere
  Result<std::string> answer = open_templates_url();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to open URL: No such file or directory");
}

}  // namespace
}  // namespace gleanary::app
