// The harness ends the ChromeDriver it started when it ends: at the end of its input, and when
// it is told to stop with SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "faults/harness_process.h"
#include "support/temp_home.h"

namespace gleanary::faults {
namespace {

using namespace std::chrono_literals;

// Probes the port with a plain TCP connect on loopback and closes the socket at once without
// sending anything. A completed connect means that some process still holds the port open for
// listening.
bool listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

enum class Ending { kEndOfInput, kSigint, kSigterm };

TEST(HarnessExit, TheChromeDriverItStartedStopsListeningWhenItEnds) {
  if (!std::filesystem::exists("/usr/lib/chromium/chromedriver")) GTEST_SKIP() << "chromium-driver is needed";
  struct Case {
    const char* name;
    Ending ending;
    int signal;  // the harness's own end: 0 for a normal exit
  };
  const Case cases[] = {{"end of input", Ending::kEndOfInput, 0},
                        {"SIGINT", Ending::kSigint, SIGINT},
                        {"SIGTERM", Ending::kSigterm, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The home is created before the harness because the harness starts in the current HOME.
    // Destruction runs in reverse order, so the harness is gone before its home is removed.
    testing::TempHome home;
    HarnessProcess harness;
    harness.send("start_chromedriver_service");
    auto started = harness.wait_for_line("OK start_chromedriver_service ", 30s);
    ASSERT_TRUE(started) << "the driver did not start";
    const auto digits = started->find_last_of("0123456789");
    // Cuts out the last run of digits: `digits` is its final character, and the nearest non-digit
    // before that marks where it begins. For a line ending in " 9515}", the search stops at the
    // space, the substring is "9515}" and stoi reads 9515.
    const int port = std::stoi(started->substr(started->find_last_not_of("0123456789", digits) + 1));
    ASSERT_TRUE(listening(port)) << *started;

    if (c.ending == Ending::kEndOfInput) harness.close_input();
    else ::kill(harness.pid(), c.signal);
    auto status = harness.wait_exit(10s);
    ASSERT_TRUE(status) << "the harness did not end";
    // A signalled harness must die of that same signal. Catching it, stopping the driver and then
    // exiting with a code would fail here.
    if (c.signal == 0) EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    else EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << *status;

    bool still = true;
    // The port may close slightly after the harness has been reaped, so it is probed up to 20
    // times, 100 ms apart. The count is tested before the assignment, so `still` stays true when
    // the tries run out.
    for (int i = 0; i < 20 && (still = listening(port)); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(still) << "port " << port << " still answers";
  }
}

}  // namespace
}  // namespace gleanary::faults
