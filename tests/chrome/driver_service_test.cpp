// The driver service holds fixed ports (9515-9599): this folder's tests run one at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "chrome/app_identity.h"
#include "chrome/chrome_search.h"
#include "chrome/distribution_driver.h"
#include "chrome/driver_candidates.h"
#include "chrome/driver_service.h"
#include "chrome/port_probe.h"
#include "chrome_test_support.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace gleanary::chrome;
using gleanary::testing::process_gone;
using gleanary::chrome_test::write_script;

namespace {

// Passing this empty list keeps the distribution's fixed driver locations out of the search, so a
// test starts the driver it placed under its own temporary home.
const std::vector<std::optional<fs::path>> kNoFixedPlaces;

// A listening socket on 127.0.0.1:port for the test's lifetime.
class HeldPort {
 public:
  explicit HeldPort(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A driver stopped by the previous test leaves its port in TIME_WAIT; the product's own
    // probe reuses such a port, so the test must be able to hold it too.
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Both calls matter: on Linux two sockets that both set SO_REUSEADDR can bind the same port as
    // long as neither is listening, so a bind alone would not keep the port from the driver
    // service. A failure does not throw; it only leaves held_ false for the caller to check.
    held_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 1) == 0;
  }
  ~HeldPort() { close(fd_); }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// No curl result is checked. A failed transfer returns whatever arrived, often an empty string,
// and the caller's search for the expected text then fails.
std::string http_get(const std::string& url) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  // The unary plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic,
  // so the closure object itself would be passed otherwise.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                   +[](char* data, size_t size, size_t n, void* out) {
                     static_cast<std::string*>(out)->append(data, size * n);
                     // libcurl aborts the transfer if the callback reports a different number of
                     // bytes than it was given.
                     return size * n;
                   });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return body;
}

// Polls up to 500 times at 10 ms, about five seconds. The check after the loop decides the result,
// so an exit during the last sleep still counts.
bool wait_until_gone(pid_t pid) {
  for (int i = 0; i < 500 && !process_gone(pid); ++i) std::this_thread::sleep_for(10ms);
  return process_gone(pid);
}

// The service holds its driver in state shared by the whole process, not in the fixture, so each
// test must end with none held or the next would be told that one is already running.
class DriverService : public ::testing::Test {
 protected:
  void TearDown() override {
    // The pid has to be read before the kill, because afterwards the service no longer holds one
    // and there would be nothing to wait for.
    auto pid = held_chromedriver_pid();
    kill_chromedriver();
    if (pid) {
      EXPECT_TRUE(wait_until_gone(*pid)) << "driver left behind: " << *pid;
    }
  }

  fs::path driver_folder() const {
    return home_.data_home() / std::string(kAppIdentifier) / "chromedriver";
  }
  // Writes a shell script under the file name the service looks for, replacing the fake of an
  // earlier case. The service passes the port in the script's first argument.
  fs::path install_fake_driver(const std::string& body) {
    fs::path path = driver_folder() / get_chromedriver_filename();
    write_script(path, body);
    return path;
  }

  // Destroyed only after TearDown has run, so the driver is killed while its home is still in
  // place.
  gleanary::testing::TempHome home_;
};

}  // namespace

TEST_F(DriverService, RealDriverStartsAnswersAndStops) {
  if (!fs::exists("/usr/bin/chromedriver")) GTEST_SKIP() << "chromium-driver is not installed";
  fs::create_directories(driver_folder());
  // With no fixed places given, the real driver has to be reachable through the user's driver
  // folder, hence the link.
  fs::create_symlink("/usr/bin/chromedriver", driver_folder() / "chromedriver");
  ASSERT_TRUE(port_is_free(9515)) << "something else holds 9515";

  auto started = start_chromedriver_process(kNoFixedPlaces);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(*started, "✅ ChromeDriver started successfully on port 9515");
  auto pid = held_chromedriver_pid();
  ASSERT_TRUE(pid.has_value());

  std::string status = http_get("http://127.0.0.1:9515/status");
  EXPECT_NE(status.find("\"ready\":true"), std::string::npos) << status;
  EXPECT_EQ(*get_chromedriver_url(), "http://127.0.0.1:9515");
  EXPECT_EQ(*get_chromedriver_status_text(), "ChromeDriver is running on port 9515");
  // Neither a second start nor an ensure may replace the running driver. The answers alone would
  // not show that, so the pid is compared as well.
  EXPECT_EQ(*start_chromedriver_process(kNoFixedPlaces), "ChromeDriver is already running");
  EXPECT_EQ(*ensure_chromedriver_process(kNoFixedPlaces), "ChromeDriver is already running");
  EXPECT_EQ(held_chromedriver_pid(), pid);

  EXPECT_EQ(*stop_chromedriver_process(), "ChromeDriver stopped successfully");
  // Checked without waiting: stop must have ended and reaped the process by the time it returns,
  // whereas the tests of kill allow it some time.
  EXPECT_TRUE(process_gone(*pid));
  EXPECT_EQ(*get_chromedriver_status_text(), "ChromeDriver is not running");
  // With no driver the URL is an error, while the status text is still a successful answer that
  // says so.
  auto url = get_chromedriver_url();
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), "ChromeDriver service is not running");
  EXPECT_EQ(*stop_chromedriver_process(), "ChromeDriver was not running");
  kill_chromedriver();
  EXPECT_EQ(*get_chromedriver_status_text(), "ChromeDriver is not running");
}

// After a browser upgrade the download in the driver folder is of the old major version: the
// distribution's driver, upgraded with the browser, is the one started.
TEST_F(DriverService, StaleDownloadGivesWayToTheSystemDriverOfTheBrowsersMajor) {
  const fs::path system = "/usr/lib/chromium/chromedriver";
  auto chrome = find_chrome_executable();
  // The explicit Result in the other arm gives both arms of the conditional one type. A missing
  // browser thus becomes a failed version, which the skip below handles.
  auto browser = chrome ? get_chrome_version(*chrome) : gleanary::Result<std::string>(gleanary::make_error("none"));
  auto system_version = get_chromedriver_version(system);
  if (!browser || !system_version || major_version(*browser) != major_version(*system_version)) {
    GTEST_SKIP() << "chromium and a chromium-driver of its major version are needed";
  }
  fs::path marker = home_.path() / "stale-started";
  // The script tells a version query from a start: --version prints a version of major 119, and
  // any other first argument creates the marker. Asking the stale driver for its version therefore
  // leaves no trace, but starting it does.
  install_fake_driver("case \"$1\" in --version) echo 'ChromeDriver 119.0.6045.105 (0a1b-refs/branch-heads/1@{#1})';; "
                      "*) touch " + marker.string() + "; exec sleep 30;; esac");
  ASSERT_TRUE(port_is_free(9515)) << "something else holds 9515";

  auto started = start_chromedriver_process({system});
  ASSERT_TRUE(started.ok()) << started.error();
  std::string status = http_get("http://127.0.0.1:9515/status");
  EXPECT_NE(status.find("\"ready\":true"), std::string::npos) << status;
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(DriverService, TakesTheNextPortWhenOneIsHeldAndNoneWhenAllAre) {
  fs::path marker = home_.path() / "spawned";
  // exec replaces the shell with sleep, so the pid the service holds is the sleeping process
  // itself and stopping it leaves no child behind.
  install_fake_driver("touch " + marker.string() + "; exec sleep 30");
  {
    HeldPort first(9515);
    ASSERT_TRUE(first.held());
    auto started = start_chromedriver_process(kNoFixedPlaces);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(*started, "✅ ChromeDriver started successfully on port 9516");
    EXPECT_EQ(*get_chromedriver_url(), "http://127.0.0.1:9516");
    auto pid = held_chromedriver_pid();
    EXPECT_EQ(*stop_chromedriver_process(), "ChromeDriver stopped successfully");
    EXPECT_TRUE(process_gone(*pid));
  }
  // The driver of the first half created the marker. Without this removal its absence at the end
  // could not show that nothing was spawned.
  fs::remove(marker);

  std::vector<std::unique_ptr<HeldPort>> all;
  // The loop covers 9515 to 9599 inclusive; the 9600 in the expected message is the exclusive end.
  // held() is not checked here, because a port that another program already listens on is just as
  // unavailable to the driver.
  for (unsigned port = 9515; port <= 9599; ++port) {
    // The pointer keeps each HeldPort in place. Stored by value, a growing vector would copy the
    // descriptor number and then close it while destroying the old element.
    all.push_back(std::make_unique<HeldPort>(static_cast<std::uint16_t>(port)));
  }
  auto refused = start_chromedriver_process(kNoFixedPlaces);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "No available ports found in range 9515-9600");
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(held_chromedriver_pid().has_value());
}

TEST_F(DriverService, DriverThatEndsAtOnceIsReportedWithItsStatus) {
  struct Case {
    const char* script;
    const char* error;
  };
  // One script ends with an exit code and the other by a signal sent to its own shell, so both
  // forms of the wait status are covered. The second start also shows that a failed one leaves
  // nothing held.
  for (const Case& c : {Case{"exit 1", "ChromeDriver exited immediately with status: exit code: 1"},
                        Case{"kill -9 $$", "ChromeDriver exited immediately with status: signal: 9 (SIGKILL)"}}) {
    install_fake_driver(c.script);
    auto started = start_chromedriver_process(kNoFixedPlaces);
    ASSERT_FALSE(started.ok()) << *started;
    EXPECT_EQ(started.error(), c.error);
    EXPECT_EQ(*get_chromedriver_status_text(), "ChromeDriver is not running");
  }
}

TEST_F(DriverService, DriverThatLosesItsPortIsStartedAgainOnALaterFreeOne) {
  // Stands in for drivers whose port another program bound first: the first two end at once.
  fs::path starts = home_.path() / "starts";
  // Each run appends its port argument and then counts the lines. The first run sees 1 and the
  // second 2, so both exit with status 1; the third sees 3 and stays alive.
  install_fake_driver("echo \"$1\" >> " + starts.string() + "; [ \"$(wc -l < " + starts.string() +
                      ")\" -ge 3 ] || exit 1; exec sleep 30");
  const auto began = std::chrono::steady_clock::now();
  auto started = start_chromedriver_process(kNoFixedPlaces);
  ASSERT_TRUE(started.ok()) << started.error();
  // An early end is seen when it happens, not after the whole two-second check.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 4s);

  std::ifstream in(starts);
  std::vector<int> ports;
  // Takes the number after the equals sign, so an argument ending in "=9515" gives 9515.
  for (std::string line; std::getline(in, line);) ports.push_back(std::stoi(line.substr(line.find('=') + 1)));
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0], 9515);
  // Only the order is required, not consecutive numbers, since another program may hold a port in
  // between.
  EXPECT_GT(ports[1], ports[0]);
  EXPECT_GT(ports[2], ports[1]);
  EXPECT_EQ(*started, "✅ ChromeDriver started successfully on port " + std::to_string(ports[2]));
  EXPECT_EQ(*get_chromedriver_url(), "http://127.0.0.1:" + std::to_string(ports[2]));
}

TEST_F(DriverService, DriverThatDiesLaterIsNoLongerReportedRunning) {
  // Three seconds outlast the two-second start check, so the start succeeds and the driver ends
  // only afterwards.
  install_fake_driver("sleep 3; exit 0");
  auto started = start_chromedriver_process(kNoFixedPlaces);
  ASSERT_TRUE(started.ok()) << started.error();
  auto pid = held_chromedriver_pid();
  ASSERT_TRUE(pid.has_value());
  std::string status;
  // Polls for about ten seconds at most. Asking for the status is what makes the service notice
  // that its child has ended.
  for (int i = 0; i < 100; ++i) {
    status = *get_chromedriver_status_text();
    if (status == "ChromeDriver is not running") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(status, "ChromeDriver is not running");
  EXPECT_TRUE(process_gone(*pid));  // polled and reaped, no zombie
  EXPECT_FALSE(get_chromedriver_url().ok());
}

TEST_F(DriverService, KillEndsTheHeldDriver) {
  install_fake_driver("exec sleep 30");
  auto started = ensure_chromedriver_process(kNoFixedPlaces);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(*started, "✅ ChromeDriver started successfully on port 9515");
  auto pid = held_chromedriver_pid();
  ASSERT_TRUE(pid.has_value());
  kill_chromedriver();
  EXPECT_FALSE(held_chromedriver_pid().has_value());
  // The service lets go of the driver at once, but the process itself is given up to five seconds
  // to disappear.
  EXPECT_TRUE(wait_until_gone(*pid));
  EXPECT_EQ(*get_chromedriver_status_text(), "ChromeDriver is not running");
  EXPECT_EQ(*stop_chromedriver_process(), "ChromeDriver was not running");
}

TEST_F(DriverService, ConcurrentEnsuresHoldOneDriver) {
  fs::path starts = home_.path() / "starts";
  install_fake_driver("echo x >> " + starts.string() + "; exec sleep 30");
  gleanary::Result<std::string> a = std::string(), b = std::string();
  // Each thread writes its own result, and the join comes before either is read, so the two need
  // no lock.
  std::thread other([&] { b = ensure_chromedriver_process(kNoFixedPlaces); });
  a = ensure_chromedriver_process(kNoFixedPlaces);
  other.join();
  ASSERT_TRUE(a.ok() && b.ok());
  // Either thread may win, so the answers are compared as a set. Two equal answers would collapse
  // into one element and fail the comparison.
  std::set<std::string> answers{*a, *b};
  EXPECT_EQ(answers, (std::set<std::string>{"✅ ChromeDriver started successfully on port 9515",
                                            "ChromeDriver is already running"}));
  std::ifstream in(starts);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One line means one spawn: a second driver that was started and then dropped would have added
  // another.
  EXPECT_EQ(all, "x\n");
}

TEST_F(DriverService, NoDriverAnywhereIsNotFound) {
  // The driver folders exist (the set-up commands make them) but hold no driver; the one
  // under the application folder has the driver's own name.
  fs::create_directories(driver_folder());
  fs::create_directories(home_.state_home() / std::string(kAppIdentifier) / "chromedriver");
  auto started = start_chromedriver_process(kNoFixedPlaces);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(),
            "ChromeDriver not found in any expected location. Please ensure Chrome setup is "
            "completed.");
}

TEST(DriverCandidates, ListHasItsThreeSizesAndTheDriverFolderAsEntryTwelve) {
  gleanary::testing::TempHome home;
  auto fixed = default_fixed_driver_places();
  ASSERT_EQ(fixed.size(), 3u);
  EXPECT_EQ(fixed[0], fs::path("/usr/lib/chromium/chromedriver"));

  auto both = chromedriver_candidates(fixed);
  ASSERT_EQ(both.size(), 24u);
  EXPECT_EQ(both[0], home.state_home() / "com.gleanary.app/chromedriver/chromedriver");
  // The list keeps duplicates: the first two entries are the same path.
  EXPECT_EQ(both[1], both[0]);
  // Index 11 is the twelfth entry, counted from one.
  EXPECT_EQ(both[11], home.data_home() / "com.gleanary.app/chromedriver/chromedriver");

  // Without these two variables ten entries disappear, 24 to 14. The first entry stays in the list
  // but is empty, and the data folder's driver moves from index 11 to index 1.
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  auto roaming_only = chromedriver_candidates(fixed);
  ASSERT_EQ(roaming_only.size(), 14u);
  EXPECT_FALSE(roaming_only[0].has_value());
  EXPECT_EQ(roaming_only[1], home.data_home() / "com.gleanary.app/chromedriver/chromedriver");

  // Removing the data folder as well takes away ten more, 14 to 4.
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(chromedriver_candidates(fixed).size(), 4u);
}
