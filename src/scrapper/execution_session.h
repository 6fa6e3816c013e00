#pragma once
// The state of one run from its start to its answer, and the stack of multi-input loops that
// repeat a chain of blocks once per URL or text.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/value.h"
#include "scrapper/executor.h"
#include "scrapper/run_files.h"

namespace gleanary::scrapper {

inline constexpr std::uint64_t kIterationLimit = 1000;

// One active multi-input loop: the navigate or type_text block that owns it and its inputs.
struct MultiInputLoop {
  std::string block_id;
  std::string command_name;
  std::vector<std::string> inputs;
  std::uint64_t index = 0;  // the input of the current pass
};

struct ExecutionSession {
  std::string session_id;
  std::chrono::steady_clock::time_point started_at;
  std::uint64_t total_commands = 1;  // at least 1: the divisor of the percentage
  CancelFlag cancel_flag;
  SessionHandle driver;
  std::vector<json::Value> results;
  std::optional<std::string> error;
  std::vector<std::string> execution_logs;
  std::vector<MultiInputLoop> loop_stack;  // the back is the top
  std::unordered_map<std::string, std::size_t> block_index;
  std::string current_block_id;
  std::uint64_t iteration_count = 0;
  RunFiles run_files;
};

// The top loop as the reports show it: 1-based index, total, and the current input when
// there is one. All absent with an empty stack.
struct LoopView {
  std::optional<std::string> start_block_id;
  std::optional<std::uint64_t> index;
  std::optional<std::uint64_t> total;
  std::optional<std::string> value;
};

inline LoopView loop_view(const std::vector<MultiInputLoop>& stack) {
  LoopView view;
  if (stack.empty()) return view;
  const MultiInputLoop& top = stack.back();
  view.start_block_id = top.block_id;
  view.index = top.index + 1;
  view.total = top.inputs.size();
  if (top.index < top.inputs.size()) view.value = top.inputs[top.index];
  return view;
}

}  // namespace gleanary::scrapper
