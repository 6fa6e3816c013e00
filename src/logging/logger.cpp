/*
 * Keeps one log file open for the whole process and appends stamped lines to it. The level
 * functions go through log_at(), which calls log_path() so that the first entry creates the folder
 * and opens the file, then write_log(), which writes under the file slot's lock. A setup failure
 * drops the entry and leaves the path unset, so the next entry tries again.
 */
#include "logging/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/folders.h"

namespace gleanary::logging {
namespace {

// The two process-wide slots. Never destroyed, so a log call from a thread still running
// at exit finds them intact.
struct LogPathSlot {
  std::mutex lock;
  std::optional<std::filesystem::path> path;
};

struct LogFileSlot {
  std::mutex lock;
  int fd = -1;
};

LogPathSlot& log_path_slot() {
  static auto* slot = new LogPathSlot;
  return *slot;
}

LogFileSlot& log_file_slot() {
  static auto* slot = new LogFileSlot;
  return *slot;
}

std::string os_error_text(int err) { return std::system_category().message(err); }

void hold_file(int fd) {
  auto& slot = log_file_slot();
  std::lock_guard guard(slot.lock);
  // Done under the slot's lock, so no write_log() call can be using the descriptor being closed.
  if (slot.fd >= 0) ::close(slot.fd);
  slot.fd = fd;
}

void log_at(std::string_view level, std::string_view message) {
  if (!log_path().ok()) return;
  (void)write_log(level, message);
}

}  // namespace

Result<std::filesystem::path> init_logger() {
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return make_error("Failed to get user data directory");

  std::filesystem::path folder = *roaming / "gleanary" / "logs";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error(ec.message());

  std::filesystem::path file = folder / "gleanary.log";
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(os_error_text(errno));

  hold_file(fd);
  return folder;
}

Result<std::filesystem::path> log_path() {
  auto& slot = log_path_slot();
  std::lock_guard guard(slot.lock);
  if (!slot.path) {
    // Runs with the path lock held, so racing first calls set up once; hold_file() then takes the
    // file lock inside it. reset_logger_slots() takes the two in the same order, which rules out a
    // deadlock between them.
    auto folder = init_logger();
    if (!folder) return std::move(folder).take_error();
    slot.path = *folder;
  }
  return *slot.path;
}

std::string format_log_line(SystemTime time, std::string_view level, std::string_view message) {
  std::string line = "[";
  line += format_utc(time, "%Y-%m-%d %H:%M:%S%.3f");
  line += "] ";
  line += level;
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

Status write_log(std::string_view level, std::string_view message) {
  // Stamped before the lock is taken, so lines of racing threads may land slightly out of time
  // order.
  const std::string line = format_log_line(now(), level, message);

  auto& slot = log_file_slot();
  std::lock_guard guard(slot.lock);
  if (slot.fd < 0) return {};
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(slot.fd, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) return make_error("failed to write whole buffer");
    // A short write leaves the rest for the next pass; the lock is held throughout, so no other
    // thread's line lands in the gap.
    written += static_cast<std::size_t>(n);
  }
  return {};
}

void log_info(std::string_view message) { log_at("INFO", message); }
void log_warn(std::string_view message) { log_at("WARN", message); }
void log_error(std::string_view message) { log_at("ERROR", message); }

namespace detail {
void reset_logger_slots() {
  auto& path_slot = log_path_slot();
  std::lock_guard path_guard(path_slot.lock);
  path_slot.path.reset();
  hold_file(-1);
}
}  // namespace detail

}  // namespace gleanary::logging
