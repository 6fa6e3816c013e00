#pragma once
// Real ChromeDriver and Chromium for the browser tests, and the clean-up that makes sure no
// process outlives a test: the test process becomes a subreaper, so a browser orphaned by a
// killed driver comes back to it to be killed and reaped.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace gleanary::testing {

inline constexpr const char* kChromium = "/usr/bin/chromium";
inline constexpr const char* kChromeDriver = "/usr/bin/chromedriver";

// Flags every test-made browser carries: the machine has no network, and root needs
// --no-sandbox.
std::vector<std::string> quiet_browser_args();

// Makes this process the subreaper of its descendants, so orphaned browsers come back here.
void adopt_orphans();

// For whole runs under `home`: links the machine's ChromeDriver where the application finds
// the driver it installed, and makes this process the subreaper of the browsers the runs
// leave behind. Gives the profile folder the runs open their browser on.
std::string prepare_run_home(const TempHome& home);

// Without a shell, output to /dev/null, dying with the test process; in a session of its own
// when asked (see SessionReaper). Throws when the program cannot start.
pid_t spawn_process(const std::vector<std::string>& argv, bool own_session = false);

// New-session capabilities for the machine's Chromium on `profile`: `extra_args`, then the
// quiet flags.
json::Value chromium_capabilities(const std::filesystem::path& profile,
                                  const std::vector<std::string>& extra_args = {});

// `pid` and every process below it, deepest first.
std::vector<pid_t> process_tree(pid_t pid);
// User plus system CPU time of the process in clock ticks; 0 when it is gone.
long process_cpu_ticks(pid_t pid);
// The direct children of `parent`.
std::vector<pid_t> children_of(pid_t parent);
// The state letter of /proc/<pid>/stat ('Z' for a zombie); none when the process is gone.
std::optional<char> process_state(pid_t pid);
// Processes whose command line contains `needle`.
std::vector<pid_t> processes_with_arg(const std::string& needle);
std::string process_cmdline(pid_t pid);  // arguments joined by '\n'

// SIGKILL to each, then waits until each is reaped or gone. True when none is left.
bool kill_and_reap(const std::vector<pid_t>& pids);
// Kills and reaps browser processes (not ChromeDriver) that were orphaned to this process.
void reap_orphaned_browsers();

// A process started in a session of its own, with everything it starts in turn: ended by
// stop(), at destruction, or with the test process, whichever comes first.
class SessionChild {
 public:
  explicit SessionChild(const std::vector<std::string>& argv);  // throws when it cannot start
  ~SessionChild() { stop(); }
  SessionChild(const SessionChild&) = delete;
  SessionChild& operator=(const SessionChild&) = delete;

  pid_t pid() const { return pid_; }
  // Kills it and all below it now; true when nothing is left.
  bool stop();

 private:
  pid_t pid_ = -1;
  SessionReaper session_;
};

// A ChromeDriver started by the test on a free port.
class ChromeDriverProcess {
 public:
  ChromeDriverProcess();  // throws when it does not come up

  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://localhost:" + std::to_string(port_); }
  pid_t pid() const { return child_.pid(); }
  // Kills the driver and its browsers now; true when nothing is left.
  bool stop() { return child_.stop(); }

 private:
  std::uint16_t port_;
  SessionChild child_;
};

// A headless Chromium started by the test with remote debugging on `port`.
class DebuggingChromium {
 public:
  DebuggingChromium(std::uint16_t port, const std::filesystem::path& user_data_dir);

  pid_t pid() const { return child_.pid(); }
  bool stop() { return child_.stop(); }

 private:
  SessionChild child_;
};

// Waits up to `seconds` for GET `url` to answer 200.
bool wait_for_http_ok(const std::string& url, int seconds);

}  // namespace gleanary::testing
