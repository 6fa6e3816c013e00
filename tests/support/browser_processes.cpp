/*
 * Starts, finds and ends the browser processes that tests use, reading Linux's /proc for parents,
 * states and command lines. Each lookup works on a snapshot, so a process may end between being
 * found and being acted on. Spawning through the argv overload first asks to make this process a
 * subreaper, so that orphaned descendants come back to it and can be reaped. The two browser
 * wrappers build on a session child: they start it, wait for an HTTP answer, and stop it before
 * throwing if none comes.
 */
#include "support/browser_processes.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/loopback_server.h"
#include "webdriver/transport.h"

namespace gleanary::testing {
namespace {

// A /proc file's text; empty when the process is gone or ends while it is read (the read then
// fails with ESRCH, which the stream buffer throws).
std::string proc_text(const std::string& path) {
  std::ifstream in(path);
  try {
    return std::string((std::istreambuf_iterator<char>(in)), {});
  } catch (const std::ios_base::failure&) {
    return "";
  }
}

// Maps each process to its parent. Entries that vanish during the scan give empty text and are
// left out.
std::map<pid_t, pid_t> parent_map() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const std::string text = proc_text(entry.path() / "stat");
    // The command name sits in parentheses and may itself contain spaces or parentheses, so the
    // last one marks its end. In "42 (a) b) S 7" the text from two characters after it is "S 7":
    // state S, parent 7.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t ppid;
    if (rest >> state >> ppid) parents[std::stoi(name)] = ppid;
  }
  return parents;
}

bool is_zombie_or_gone(pid_t pid) {
  const auto state = process_state(pid);
  return !state || *state == 'Z';
}

std::string process_comm(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string comm;
  std::getline(in, comm);
  return comm;
}

}  // namespace

// Gives the one-letter state, or nothing when the process is gone or its stat text is cut short.
std::optional<char> process_state(pid_t pid) {
  const std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  return text[close + 2];
}

// CPU time used so far, user plus system, in clock ticks; 0 when the process is gone.
long process_cpu_ticks(pid_t pid) {
  const std::string text = proc_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long sum = 0;
  // utime and stime are the 12th and 13th fields after the command name.
  for (int i = 0; i < 13 && fields >> field; ++i) {
    // The state is field 0 here, so indexes 11 and 12 are utime and stime: values of 30 and 12
    // there give 42.
    if (i >= 11) sum += std::stol(field);
  }
  return sum;
}

// Direct children only, in ascending pid order as the map is sorted.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& [pid, ppid] : parent_map()) {
    if (ppid == parent) children.push_back(pid);
  }
  return children;
}

// The static makes the call happen once per process, however often this is called. A failure is
// ignored, and orphans then go to another reaper.
void adopt_orphans() {
  static const bool done = [] { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }();
  (void)done;
}

// Call it once for each home, since create_symlink throws if the link is already there. The
// returned profile path is only computed, not created.
std::string prepare_run_home(const TempHome& home) {
  adopt_orphans();
  const std::filesystem::path driver_dir = home.data_home() / "com.gleanary.app" / "chromedriver";
  std::filesystem::create_directories(driver_dir);
  std::filesystem::create_symlink(kChromeDriver, driver_dir / "chromedriver");
  return (home.state_home() / "gleanary" / "browser_sessions" / "default_profile").string();
}

// Chooses by parent and name alone, so it also kills a browser that this process started directly.
// Call it only when no such browser is still needed.
void reap_orphaned_browsers() {
  std::vector<pid_t> ours;
  for (const auto& [pid, ppid] : parent_map()) {
    std::string comm = process_comm(pid);
    // Browsers and crash handlers that Chromium double-forks come back to this subreaper;
    // a ChromeDriver is left to whoever started it.
    if (ppid == ::getpid() && comm.rfind("chrom", 0) == 0 && comm != "chromedriver") {
      ours.push_back(pid);
    }
  }
  kill_and_reap(ours);
}

std::vector<std::string> quiet_browser_args() {
  return {"--headless",          "--no-sandbox",          "--disable-dev-shm-usage",
          "--disable-gpu",       "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--no-first-run"};
}

// Unlike the overload taking options, this one throws when the start fails. The argv must not be
// empty.
pid_t spawn_process(const std::vector<std::string>& argv, bool own_session) {
  adopt_orphans();
  SpawnOptions options;
  options.argv = argv;
  options.own_session = own_session;
  const pid_t pid = spawn_process(options);
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

json::Value chromium_capabilities(const std::filesystem::path& profile,
                                  const std::vector<std::string>& extra_args) {
  json::Value args = json::Value::array();
  args.push_back("--user-data-dir=" + profile.string());
  for (const auto& arg : extra_args) args.push_back(arg);
  for (const auto& arg : quiet_browser_args()) args.push_back(arg);
  json::Value caps = json::Value::object();
  caps["browserName"] = "chrome";
  caps["goog:chromeOptions"]["binary"] = kChromium;
  caps["goog:chromeOptions"]["args"] = args;
  return caps;
}

// Walks breadth first over one snapshot, then reverses, so children come before their parents and
// the root is last. With 11 and 12 under 10, and 13 under 11, the result is 13, 12, 11, 10.
std::vector<pid_t> process_tree(pid_t root) {
  auto parents = parent_map();
  std::vector<pid_t> tree{root};
  // Indexes rather than iterators, because the list grows inside the loop and may be reallocated.
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, ppid] : parents) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  std::reverse(tree.begin(), tree.end());
  return tree;
}

// Arguments are separated by NUL bytes in /proc; they become one per line, with the final NUL
// dropped. A zombie has an empty command line.
std::string process_cmdline(pid_t pid) {
  std::string text = proc_text("/proc/" + std::to_string(pid) + "/cmdline");
  if (!text.empty() && text.back() == '\0') text.pop_back();
  std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

// Matches the text anywhere in the command line, so an empty needle would match every other
// process. The caller itself is left out.
std::vector<pid_t> processes_with_arg(const std::string& needle) {
  std::vector<pid_t> found;
  for (const auto& [pid, ppid] : parent_map()) {
    if (pid != ::getpid() && process_cmdline(pid).find(needle) != std::string::npos) {
      found.push_back(pid);
    }
  }
  return found;
}

// Signals all of them before waiting, and they share one 10-second limit. Pids must be positive,
// because kill treats zero and negative values as groups. False means the limit passed, and later
// pids in the list may not have been reaped.
bool kill_and_reap(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (pid_t pid : pids) {
    while (!process_gone(pid)) {
      int status = 0;
      pid_t got = ::waitpid(pid, &status, WNOHANG);
      if (got == pid) continue;
      // Not our child: someone else reaps it; a zombie is as good as gone for them.
      if (got < 0 && errno == ECHILD && is_zombie_or_gone(pid)) break;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return true;
}

// The limit is checked between attempts, so a request already under way can overrun it by up to
// its own 2-second timeout.
bool wait_for_http_ok(const std::string& url, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    auto status = webdriver::http_get_status(url, std::chrono::seconds(2));
    if (status && *status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

SessionChild::SessionChild(const std::vector<std::string>& argv) : pid_(spawn_process(argv, true)) {
  session_ = SessionReaper(pid_);
}

// The tree is collected while the root still runs, since its children get a new parent once it
// dies. Ending the session then catches what left the tree, and the last step catches browsers
// that left the session too. Setting the pid to -1 makes a second call do nothing. The result
// covers only the first kill.
bool SessionChild::stop() {
  if (pid_ < 0) return true;
  bool clean = kill_and_reap(process_tree(pid_));
  pid_ = -1;
  session_.end();
  reap_orphaned_browsers();
  return clean;
}

// The child's arguments use the port, so port_ must be declared before child_ in the class. A
// constructor that throws does not get its own destructor run, hence the explicit stop.
ChromeDriverProcess::ChromeDriverProcess()
    : port_(free_port()), child_({kChromeDriver, "--port=" + std::to_string(port_)}) {
  if (!wait_for_http_ok(url() + "/status", 20)) {
    stop();
    throw std::runtime_error("chromedriver did not come up");
  }
}

namespace {

std::vector<std::string> debugging_argv(std::uint16_t port, const std::filesystem::path& user_data_dir) {
  std::vector<std::string> argv{kChromium, "--remote-debugging-port=" + std::to_string(port),
                                "--user-data-dir=" + user_data_dir.string()};
  for (auto& arg : quiet_browser_args()) argv.push_back(arg);
  argv.push_back("about:blank");
  return argv;
}

}  // namespace

// Ready means that the debugging port answers with 200, not merely that the process runs; it has
// 30 seconds for that.
DebuggingChromium::DebuggingChromium(std::uint16_t port, const std::filesystem::path& user_data_dir)
    : child_(debugging_argv(port, user_data_dir)) {
  if (!wait_for_http_ok("http://127.0.0.1:" + std::to_string(port) + "/json/version", 30)) {
    stop();
    throw std::runtime_error("chromium did not open its debugging port");
  }
}

}  // namespace gleanary::testing
