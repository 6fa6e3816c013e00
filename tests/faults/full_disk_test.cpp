// A full disk under the output folder: every step that writes a file fails with the system's
// text and leaves the folder exactly as it was, byte for byte, with no partial or temporary
// file. The harness runs in a mount namespace of its own with a 1 MiB tmpfs on that folder.
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "faults/harness_process.h"
#include "support/browser_processes.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace gleanary::faults {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr long kTmpfsBytes = 1 << 20;

// The command line that runs what follows it in a mount namespace of its own where a small
// tmpfs covers `folder`: plain when we may mount, else as root of a user namespace. None when
// neither works here.
std::optional<std::vector<std::string>> tmpfs_wrapper(const fs::path& folder) {
  const std::string mount = "mount -t tmpfs -o size=" + std::to_string(kTmpfsBytes) +
                            " tmpfs \"$0\" && exec \"$@\"";
  for (bool as_user : {false, true}) {
    std::vector<std::string> wrapper = {"unshare", "--mount"};
    if (as_user) wrapper.push_back("--map-root-user");
    wrapper.insert(wrapper.end(), {"sh", "-c", mount, folder.string()});
    testing::SpawnOptions probe;
    probe.argv = wrapper;
    probe.argv.push_back("true");
    const pid_t pid = testing::spawn_process(probe);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
      return wrapper;
    }
  }
  return std::nullopt;
}

// The run request for `steps`, one after the other.
Json run_request(const std::string& session, const std::vector<std::pair<std::string, Json>>& steps) {
  Json commands = Json::array();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string id = "step-" + std::to_string(i);
    Json params = steps[i].second;
    params["__block_id"] = id;
    params["__execution_count"] = 1;
    params["__execution_path"] = i == 0 ? "" : "start -> " + id;
    Json next = Json::array();
    if (i + 1 < steps.size()) {
      next.push_back({{"targetId", "step-" + std::to_string(i + 1)}, {"condition", "always"}});
    }
    params["__flow_control"] = {{"hasNext", !next.empty()}, {"nextNodes", next}};
    commands.push_back({{"command_name", steps[i].first}, {"parameters", params}, {"id", id}});
  }
  return {{"commands", commands},
          {"session_id", session},
          {"browser_config", {{"headless", true}, {"timeout", 30}}}};
}

Json run(HarnessProcess& harness, const Json& request) {
  harness.send("execute_scrapper_commands " + Json{{"request", request}}.dump());
  const std::string prefix = "OK execute_scrapper_commands ";
  auto answer = harness.wait_for_line(prefix, 90s);
  if (!answer) return Json{{"success", false}, {"message", "no answer from the harness"}};
  return Json::parse(answer->substr(prefix.size()));
}

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes

Snapshot snapshot(const fs::path& folder) {
  Snapshot files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testing::read_file(entry.path());
  }
  return files;
}

// The names that were added, removed or changed (the bytes are too many to show).
std::vector<std::string> changes(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) names.push_back(name);
  }
  return names;
}

// Writes one file until the file system refuses; the errno of that refusal.
int fill(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const std::string chunk(64 * 1024, 'f');
  int error = 0;
  while (error == 0) {
    if (::write(fd, chunk.data(), chunk.size()) < 0) error = errno;
  }
  ::close(fd);
  return error;
}

std::string table_page(int rows, std::size_t cell_length, const char* background) {
  std::string body = "<html><body style='background:" + std::string(background) + "'><table>";
  for (int i = 0; i < rows; ++i) {
    body += "<tr><td>row " + std::to_string(i) + " " + std::string(cell_length, 'x') + "</td></tr>";
  }
  return body + "</table></body></html>";
}

TEST(FullDisk, FailedWritesLeaveTheOutputFolderAsItWas) {
  if (!fs::exists(testing::kChromeDriver) || !fs::exists(testing::kChromium)) {
    GTEST_SKIP() << "chromium and chromium-driver are needed";
  }
  testing::TempHome home;
  const std::string profile = testing::prepare_run_home(home);
  const fs::path out = home.path() / "out";
  fs::create_directories(out);
  auto wrapper = tmpfs_wrapper(out);
  if (!wrapper) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  testing::LoopbackServer pages{[](const testing::HttpRequest& request) {
    const bool big = request.target == "/big";
    return testing::HttpResponse{200, "text/html; charset=utf-8",
                                 big ? table_page(20, 400, "navy") : table_page(2, 4, "white")};
  }};

  HarnessProcess harness(*wrapper);
  // The folder as the harness sees it, under its own mounts.
  const fs::path seen = fs::path("/proc") / std::to_string(harness.pid()) / "root" /
                        out.relative_path();
  const std::string folder = out.string();
  const Json shot = {{"filename", "shot.png"}, {"save_folder", folder}};
  const Json csv = {{"row_selector", "tr"},
                    {"columns", R"([{"name":"Cell"}])"},
                    {"save_location", folder},
                    {"output_file", "items"}};
  Json append = csv;
  append["file_mode"] = "append";
  const Json html = {{"selector", "table"}, {"save_location", folder}, {"filename", "page"}};

  Json first = run(harness, run_request("first", {{"navigate", {{"url", pages.url("/small")}}},
                                                  {"take_screenshot", shot},
                                                  {"structured_extract", csv}}));
  ASSERT_EQ(first["success"], true) << first.dump();
  struct statfs fs_info {};
  ASSERT_EQ(::statfs(seen.c_str(), &fs_info), 0) << seen;
  ASSERT_EQ(static_cast<long>(fs_info.f_blocks * fs_info.f_bsize), kTmpfsBytes)
      << "the harness does not write to the small tmpfs";
  ASSERT_EQ(testing::read_file(seen / "items.csv"), "Cell\nrow 0 xxxx\nrow 1 xxxx\n");
  ASSERT_EQ(fill(seen / "filler"), ENOSPC);
  const auto before = snapshot(seen);

  // The bigger page gives a different screenshot and more CSV rows than the last memory page
  // of items.csv has room for, so the append starts writing before the disk refuses it.
  const struct {
    const char* name;
    const char* command;
    Json params;
  } cases[] = {
      {"screenshot over the previous one", "take_screenshot", shot},
      {"HTML file", "extract_html", html},
      {"CSV append", "structured_extract", append},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = run(harness, run_request("full-" + std::to_string(index++),
                                           {{"navigate", {{"url", pages.url("/big")}}},
                                            {c.command, c.params}}));
    EXPECT_EQ(answer["success"], false) << answer.dump();
    const std::string message = answer["message"].is_string() ? answer["message"].get<std::string>() : "";
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    if (std::string(c.command) == "take_screenshot") {
      EXPECT_NE(message.find("Failed to save screenshot to " + folder + "/shot.png: "),
                std::string::npos)
          << message;
    }
    EXPECT_EQ(changes(before, snapshot(seen)), std::vector<std::string>{});
  }

  harness.close_input();
  EXPECT_TRUE(harness.wait_exit(30s));
  testing::kill_and_reap(testing::processes_with_arg(profile));
}

}  // namespace
}  // namespace gleanary::faults
