#include "chrome/driver_service.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <sys/wait.h>

#include "chrome/chrome_search.h"
#include "chrome/distribution_driver.h"
#include "chrome/driver_candidates.h"
#include "chrome/port_probe.h"
#include "common/utf8.h"
#include "logging/console.h"
#include "platform/process.h"

namespace gleanary::chrome {
using logging::console_error_line;
using logging::console_line;

namespace fs = std::filesystem;

namespace {

struct HeldDriver {
  platform::Child child;
  std::uint16_t port = 0;
};

// CHROMEDRIVER_PROCESS: made on first use (thread-safe static) and kept until exit.
struct DriverSlot {
  std::mutex mutex;
  bool failed = false;  // an operation unwound while holding the lock; never cleared
  std::optional<HeldDriver> held;
};

DriverSlot& chromedriver_process() {
  static DriverSlot slot;
  return slot;
}

const char* const kLockError = "Failed to acquire lock: poisoned lock: another task failed inside";

// Holds the lock; marks the slot failed when the holder unwinds with an exception.
class SlotLock {
 public:
  explicit SlotLock(DriverSlot& slot)
      : slot_(slot), lock_(slot.mutex), uncaught_(std::uncaught_exceptions()) {}
  ~SlotLock() {
    if (std::uncaught_exceptions() > uncaught_) slot_.failed = true;
  }
  bool failed() const { return slot_.failed; }

 private:
  DriverSlot& slot_;
  std::unique_lock<std::mutex> lock_;
  int uncaught_;
};

// Ends and reaps a child off the caller's thread: after SIGKILL the reap is quick, but the
// window-close hook must not wait for it.
void reap_in_background(platform::Child child) {
  std::thread([c = std::move(child)]() mutable { (void)c.wait(); }).detach();
}

// A held driver that has ended by itself (or cannot be polled) is let go, so it is never
// reported as running; the browsers it started in its process group end with it, as nothing
// could reach them any more. Call with the lock held.
bool holds_live_driver(DriverSlot& slot) {
  if (!slot.held) return false;
  auto polled = slot.held->child.try_wait();
  if (polled && !polled->has_value()) return true;
  (void)slot.held->child.kill_group();
  if (!polled) {
    (void)slot.held->child.kill();
    reap_in_background(std::move(slot.held->child));
  }
  slot.held.reset();
  return false;
}

// Notices at once when the held driver dies (killed from outside, crashed): it is reaped and
// its browsers ended then, not at the next command that happens to look at the slot.
void watch_driver(pid_t pid) {
  std::thread([pid] {
    siginfo_t info{};
    // WNOWAIT leaves the reaping to the slot's owner, under the lock.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    DriverSlot& slot = chromedriver_process();
    std::lock_guard lock(slot.mutex);
    if (slot.held && slot.held->child.pid() == pid) (void)holds_live_driver(slot);
  }).detach();
}

// A driver that ends at once has usually lost its port: the probe closes the port it found
// free, and another program (often another copy of this one starting its own driver) can
// bind it before the driver does. Its output is discarded, so the cause cannot be read; any
// early end is tried again, on the next free port, a few times.
constexpr int kStartAttempts = 6;
constexpr auto kStartCheck = std::chrono::seconds(2);
constexpr auto kStartPoll = std::chrono::milliseconds(50);

// Waits out the start check, ending early when the child ends: the status, or none when it
// still runs after the whole check.
Result<std::optional<platform::ExitStatus>> await_start_check(platform::Child& child) {
  const auto deadline = std::chrono::steady_clock::now() + kStartCheck;
  for (;;) {
    auto polled = child.try_wait();
    if (!polled || polled->has_value()) return polled;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return polled;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kStartPoll));
  }
}

// The next port after `lost` that is free now. Starters that lost the same port all try
// again at once, so each skips a few ports at random: most then find different ones.
std::optional<std::uint16_t> next_port_to_try(std::uint16_t lost) {
  std::random_device spread;
  const unsigned skip = std::uniform_int_distribution<unsigned>(0, 7)(spread);
  return find_free_driver_port(static_cast<std::uint16_t>(lost + 1 + skip));
}

std::optional<fs::path> find_driver(const std::vector<std::optional<fs::path>>& fixed) {
  console_line("Searching for ChromeDriver executable...");
  console_line(fmt::format("Looking for ChromeDriver with filename: {}", get_chromedriver_filename()));
  auto candidates = chromedriver_candidates(fixed);
  console_line(fmt::format("Searching for ChromeDriver in {} possible locations...", candidates.size()));
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    console_line(fmt::format("Checking ChromeDriver path: {}", path_text(*candidate)));
    // Here the driver's file name is also the driver folder's name, so "<app>/chromedriver"
    // is a candidate and often a folder: only a non-folder counts as found.
    std::error_code ec;
    auto status = fs::status(*candidate, ec);
    if (!ec && fs::exists(status) && !fs::is_directory(status)) {
      console_line(fmt::format("✅ Found ChromeDriver at: {}", path_text(*candidate)));
      return *candidate;
    }
  }
  return std::nullopt;
}

Result<std::string> start_locked(DriverSlot& slot, const std::vector<std::optional<fs::path>>& fixed) {
  if (holds_live_driver(slot)) {
    console_line("ChromeDriver service is already running");
    return std::string("ChromeDriver is already running");
  }
  auto driver = find_driver(fixed);
  if (!driver) {
    return make_error(
        "ChromeDriver not found in any expected location. Please ensure Chrome setup is "
        "completed.");
  }
  // A download made for the browser before its upgrade would start, and then refuse every
  // session; the distribution's driver has moved on with the browser.
  driver = driver_for_the_browser(*driver, fixed, []() -> Result<std::string> {
    auto chrome = find_chrome_executable();
    if (!chrome) return std::move(chrome).take_error();
    return get_chrome_version(*chrome);
  });
  auto port = find_free_driver_port();
  if (!port) return make_error("No available ports found in range 9515-9600");

  for (int attempt = 1;; ++attempt) {
    console_line(fmt::format("🚀 Starting ChromeDriver from path: {} on port {}", path_text(*driver), *port));
    auto child = platform::spawn_group(*driver, {fmt::format("--port={}", *port)});
    if (!child) return make_error(fmt::format("Failed to start ChromeDriver: {}", child.error()));

    console_line("⏳ Waiting for ChromeDriver to start...");
    auto polled = await_start_check(*child);
    if (!polled) {
      console_line(fmt::format("❌ Error checking ChromeDriver process: {}", polled.error()));
      // A child we can no longer watch is ended rather than left running unheld.
      (void)child->kill();
      reap_in_background(std::move(*child));
      return make_error(fmt::format("Error checking ChromeDriver process: {}", polled.error()));
    }
    if (polled->has_value()) {
      std::string status = platform::describe(**polled);
      console_line(fmt::format("❌ ChromeDriver exited immediately with status: {}", status));
      auto next = attempt < kStartAttempts ? next_port_to_try(*port) : std::nullopt;
      if (!next) return make_error(fmt::format("ChromeDriver exited immediately with status: {}", status));
      port = next;
      continue;
    }
    console_line("✅ ChromeDriver process is running successfully");
    watch_driver(child->pid());
    slot.held = HeldDriver{std::move(*child), *port};
    std::string text = fmt::format("✅ ChromeDriver started successfully on port {}", *port);
    console_line(text);
    return text;
  }
}

}  // namespace

Result<std::string> start_chromedriver_process() {
  return start_chromedriver_process(default_fixed_driver_places());
}

Result<std::string> start_chromedriver_process(const std::vector<std::optional<fs::path>>& fixed) {
  console_line("=== ChromeDriver Service Start Requested ===");
  DriverSlot& slot = chromedriver_process();
  SlotLock lock(slot);
  if (lock.failed()) return make_error(kLockError);
  return start_locked(slot, fixed);
}

Result<std::string> stop_chromedriver_process() {
  DriverSlot& slot = chromedriver_process();
  SlotLock lock(slot);
  if (lock.failed()) return make_error(kLockError);
  if (!slot.held) return std::string("ChromeDriver was not running");
  HeldDriver driver = std::move(*slot.held);
  slot.held.reset();
  console_line("Stopping ChromeDriver process...");
  (void)driver.child.kill_group();
  if (auto killed = driver.child.kill(); !killed) {
    console_line(fmt::format("Warning: Failed to kill ChromeDriver process: {}", killed.error()));
  }
  if (auto waited = driver.child.wait(); !waited) {
    console_line(fmt::format("Warning: Failed to wait for ChromeDriver process: {}", waited.error()));
  }
  return std::string("ChromeDriver stopped successfully");
}

void kill_chromedriver() {
  DriverSlot& slot = chromedriver_process();
  // The failed mark is ignored here: ending the driver matters more than the mark.
  SlotLock lock(slot);
  if (!slot.held) return;
  HeldDriver driver = std::move(*slot.held);
  slot.held.reset();
  (void)driver.child.kill_group();
  if (auto killed = driver.child.kill(); killed) {
    console_line("ChromeDriver process terminated");
  } else {
    console_error_line(fmt::format("Failed to kill ChromeDriver process: {}", killed.error()));
  }
  reap_in_background(std::move(driver.child));
}

Result<std::string> get_chromedriver_url() {
  DriverSlot& slot = chromedriver_process();
  SlotLock lock(slot);
  if (lock.failed()) return make_error(kLockError);
  if (!holds_live_driver(slot)) return make_error("ChromeDriver service is not running");
  return fmt::format("http://127.0.0.1:{}", slot.held->port);
}

Result<std::string> get_chromedriver_status_text() {
  DriverSlot& slot = chromedriver_process();
  SlotLock lock(slot);
  if (lock.failed()) return make_error(kLockError);
  if (!holds_live_driver(slot)) return std::string("ChromeDriver is not running");
  return fmt::format("ChromeDriver is running on port {}", slot.held->port);
}

Result<std::string> ensure_chromedriver_process() {
  return ensure_chromedriver_process(default_fixed_driver_places());
}

Result<std::string> ensure_chromedriver_process(const std::vector<std::optional<fs::path>>& fixed) {
  {
    DriverSlot& slot = chromedriver_process();
    SlotLock lock(slot);
    if (lock.failed()) return make_error(kLockError);
    if (holds_live_driver(slot)) return std::string("ChromeDriver is already running");
  }
  return start_chromedriver_process(fixed);
}

std::optional<int> held_chromedriver_pid() {
  DriverSlot& slot = chromedriver_process();
  SlotLock lock(slot);
  if (!slot.held) return std::nullopt;
  return slot.held->child.pid();
}

}  // namespace gleanary::chrome
