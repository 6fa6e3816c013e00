/*
 * Runs gleanary-invoke as a child with one pipe into its standard input and one out of its
 * standard output. send() writes lines to it, while wait_for_line() pulls them back through
 * next_line(), which gathers raw bytes in buffer_ and records each finished line in seen_. Closing
 * the input or sending a signal asks the child to end, and wait_exit() then collects its status.
 * reaped_ is shared by the exit, kill and destructor paths, so a pid that has been collected is
 * not signalled or waited for again.
 */
#include "faults/harness_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace gleanary::faults {

namespace fs = std::filesystem;


HarnessProcess::HarnessProcess(const std::vector<std::string>& wrapper) {
  int in[2], out[2];
  // Close-on-exec keeps the test's own pipe ends out of the child. If the child inherited in[1],
  // close_input() would never give it an end of file.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  testing::SpawnOptions options;
  options.argv = wrapper;
  options.argv.push_back((fs::path(GLEANARY_BINARY_DIR) / "gleanary-invoke").string());
  options.stdin_fd = in[0];
  options.stdout_fd = out[1];
  options.own_session = true;
  // The parent drops its copies of the child's ends right after the spawn. While it held out[1],
  // reading out_fd_ could not report end of file when the harness exits.
  pid_ = testing::spawn_process(options);
  ::close(in[0]);
  ::close(out[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
  if (pid_ <= 0) throw std::runtime_error("cannot start gleanary-invoke");
  session_ = testing::SessionReaper(pid_);
}

HarnessProcess::~HarnessProcess() {
  if (!reaped_) {
    kill_now();
    wait_exit(std::chrono::seconds(10));
  }
  if (in_fd_ >= 0) ::close(in_fd_);
  if (out_fd_ >= 0) ::close(out_fd_);
}

void HarnessProcess::send(const std::string& line) {
  std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(in_fd_, text.data() + done, text.size() - done);
    if (n <= 0) return;  // the harness is gone; the test sees it in its output
    done += static_cast<std::size_t>(n);
  }
}

void HarnessProcess::close_input() {
  if (in_fd_ >= 0) ::close(in_fd_);
  in_fd_ = -1;
}

// Lines already buffered are returned before the deadline is looked at, so one read that brought
// several lines serves several calls. Text with no newline yet stays in buffer_.
std::optional<std::string> HarnessProcess::next_line(
    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      seen_.push_back(line);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_fd_, POLLIN, 0};
    // A timeout goes back to the top, where the remaining time is now used up and the call returns
    // none.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> HarnessProcess::wait_for_line(const std::string& prefix,
                                                         std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (auto line = next_line(deadline)) {
    if (line->rfind(prefix, 0) == 0) return line;
  }
  return std::nullopt;
}

void HarnessProcess::kill_now() {
  if (!reaped_) ::kill(pid_, SIGKILL);
}

std::optional<int> HarnessProcess::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reaped_) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // With WNOHANG, waitpid returns 0 while the child still runs. The status is handed out once:
    // after reaped_ is set, later calls return none immediately.
    if (r == pid_) {
      reaped_ = true;
      return status;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace gleanary::faults
