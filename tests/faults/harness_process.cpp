#include "faults/harness_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace gleanary::faults {

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<pid_t> all_pids() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos) out.push_back(std::stoi(name));
  }
  return out;
}

// The parent pid from /proc/<pid>/stat (the field after the parenthesised name).
std::optional<pid_t> parent_of(pid_t pid) {
  std::string stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  char state;
  pid_t ppid;
  if (!(rest >> state >> ppid)) return std::nullopt;
  return ppid;
}

}  // namespace

HarnessProcess::HarnessProcess() {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  testing::SpawnOptions options;
  options.argv = {(fs::path(GLEANARY_BINARY_DIR) / "gleanary-invoke").string()};
  options.stdin_fd = in[0];
  options.stdout_fd = out[1];
  options.own_session = true;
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
    if (r == pid_) {
      reaped_ = true;
      return status;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::vector<pid_t> children_with(pid_t parent, const std::string& needle) {
  std::vector<pid_t> out;
  for (pid_t pid : all_pids()) {
    if (parent_of(pid) != parent) continue;
    if (read_whole("/proc/" + std::to_string(pid) + "/cmdline").find(needle) != std::string::npos) {
      out.push_back(pid);
    }
  }
  return out;
}

std::vector<pid_t> processes_with(const std::string& needle) {
  std::vector<pid_t> out;
  for (pid_t pid : all_pids()) {
    if (pid == ::getpid()) continue;
    if (read_whole("/proc/" + std::to_string(pid) + "/cmdline").find(needle) != std::string::npos) {
      out.push_back(pid);
    }
  }
  return out;
}

std::optional<char> process_state(pid_t pid) {
  std::string stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  return stat[close + 2];
}

void kill_all(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (int i = 0; i < 100; ++i) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    bool left = false;
    for (pid_t pid : pids) {
      auto state = process_state(pid);
      if (state && *state != 'Z') left = true;
    }
    if (!left) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace gleanary::faults
