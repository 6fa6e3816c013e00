#pragma once
// Runs the headless harness on a script of command lines, as a real process in the current
// (temporary) HOME, and hands back its reply lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/setup.h"
#include "support/child_process.h"
#include "support/files.h"

namespace gleanary::db::test {

struct Reply {
  bool ok = false;
  std::string command;
  std::string body;  // JSON text after OK, the quoted error text after ERR

  nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(body); }
  // The error text the page would see.
  std::string error() const { return nlohmann::json::parse(body).get<std::string>(); }
};

struct SessionOutput {
  std::vector<Reply> replies;            // in the order they were printed
  std::vector<std::string> other_lines;  // start-up and the commands' own console lines
};

// Feeds `lines` to one run of the harness (the HOME of the test is inherited).
inline SessionOutput run_invoke(const std::filesystem::path& home,
                                const std::vector<std::string>& lines,
                                std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto script = home / "script.txt";
  {
    std::ofstream out(script);
    for (const auto& line : lines) out << line << '\n';
  }
  SessionOutput result;
  gleanary::testing::SpawnOptions options;
  options.argv = {(std::filesystem::path(GLEANARY_BINARY_DIR) / "gleanary-invoke").string(), script.string()};
  options.stdout_path = (home / "invoke.out").string();
  options.stderr_path = (home / "invoke.err").string();
  const auto run = gleanary::testing::run_to_end(options, limit);
  EXPECT_TRUE(run.started && !run.timed_out && WIFEXITED(run.wait_status) && WEXITSTATUS(run.wait_status) == 0)
      << "wait status " << run.wait_status << (run.timed_out ? " after the limit" : "") << "\n"
      << gleanary::testing::read_file(options.stderr_path);
  std::size_t start = 0;
  const std::string out = gleanary::testing::read_file(options.stdout_path);
  while (start < out.size()) {
    auto end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    start = end + 1;
    Reply reply;
    std::string rest;
    if (line.rfind("OK ", 0) == 0) {
      reply.ok = true;
      rest = line.substr(3);
    } else if (line.rfind("ERR ", 0) == 0) {
      rest = line.substr(4);
    } else {
      result.other_lines.push_back(line);
      continue;
    }
    auto space = rest.find(' ');
    reply.command = rest.substr(0, space);
    reply.body = space == std::string::npos ? "" : rest.substr(space + 1);
    result.replies.push_back(reply);
  }
  return result;
}

// The one reply of a one-line script.
inline Reply invoke_one(const std::filesystem::path& home, const std::string& line) {
  auto session = run_invoke(home, {line});
  EXPECT_EQ(session.replies.size(), 1u) << line;
  return session.replies.empty() ? Reply{} : session.replies.front();
}

// Where the harness keeps the database for a HOME with XDG_DATA_HOME set by TempHome.
inline std::filesystem::path database_file(const std::filesystem::path& data_home) {
  return database_folder(data_home) / "scraper.db";
}

}  // namespace gleanary::db::test
