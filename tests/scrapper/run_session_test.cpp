// The graph walk without a browser: start block, branches, multi-input loops, loop_continue,
// end blocks, the transition limit and cancellation, driven by a scripted command runner.
#include "scrapper/run_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logging/logger.h"
#include "scrapper/recording_app_handle.h"
#include "scrapper/session_registry.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace gleanary::scrapper {
namespace {

using records::CommandExecution;
using Json = json::Value;

// {"hasNext":true,"nextNodes":[{"targetId":..,"condition":..},...]}
Json flow_to(const std::vector<std::pair<std::string, std::string>>& nodes) {
  // Starting from an explicit array keeps nextNodes an array even when no nodes are given.
  Json list = Json::array();
  for (const auto& [target, condition] : nodes) {
    list.push_back({{"targetId", target}, {"condition", condition}});
  }
  return {{"hasNext", true}, {"nextNodes", list}};
}

// Builds one command in the form the walk reads. Leaving out `flow` leaves out the __flow_control
// key, which makes the block a dead end. An empty path marks the start block, so a test passes
// `start` for the block where its walk begins.
CommandExecution block(const std::string& name, const std::string& id, Json flow = nullptr,
                       Json extra = Json::object(), bool start = false) {
  CommandExecution command;
  command.command_name = name;
  command.parameters["__block_id"] = id;
  command.parameters["__execution_path"] = start ? "" : "start -> " + id;
  if (!flow.is_null()) command.parameters["__flow_control"] = std::move(flow);
  // Merged last, so a test can replace any of the parameters set above.
  for (auto& [key, value] : extra.items()) command.parameters[key] = value;
  return command;
}

// Success without a value: the optional is empty, which adds nothing to the results and differs
// from returning a JSON null.
CommandOutcome no_data(const CommandExecution&) { return std::optional<Json>{}; }

// One walk over `commands` with `outcome` standing in for the browser commands.
class Walk {
 public:
  std::vector<CommandExecution> commands;
  std::function<CommandOutcome(const CommandExecution&)> outcome = no_data;
  std::function<void(const CommandExecution&)> during;  // runs inside each command
  ExecutionSession session;
  testing::RecordingAppHandle app;
  // Copies of the commands as the runner received them, in order, with the loop input already
  // filled in.
  std::vector<CommandExecution> ran;

  // Sets up the session, prepares it and then walks it on the calling thread. prepare_walk has to
  // come before walk_steps and must find a start block. A failed assertion here leaves this method
  // but not the calling test. The session stays readable afterwards for its results, logs and loop
  // stack.
  void run() {
    session.session_id = "s";
    // At least 1, so an empty command list would not give a total of zero.
    session.total_commands = std::max<std::uint64_t>(commands.size(), 1);
    session.cancel_flag = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(prepare_walk(session, commands));
    RunReporter reporter(&app, session);
    walk_steps(session, commands, reporter, [this](const CommandExecution& command) {
      // Recorded before the outcome is known, so a failing command counts as run too.
      ran.push_back(command);
      if (during) during(command);
      return outcome(command);
    });
  }

  std::vector<std::string> ran_blocks() const {
    std::vector<std::string> ids;
    for (const auto& command : ran) ids.push_back(get_block_id(command).value_or("?"));
    return ids;
  }
  // The text `key` of every command run that has one.
  std::vector<std::string> ran_param(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& command : ran) {
      auto it = command.parameters.find(key);
      if (it != command.parameters.end()) values.push_back(it->second.get<std::string>());
    }
    return values;
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> list;
    for (const auto& event : app.events()) list.push_back(event["status"]);
    return list;
  }
};

// A type such as element_exists has two words, so two pieces are taken. A one-word id therefore
// pulls in its number, as in navigate_1718000000000, which matches no condition type. An empty
// piece is kept: "a-" gives "a_".
TEST(BlockType, IsTheFirstTwoPiecesOfTheIdJoinedByAnUnderscore) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"element-exists-1718000000000", "element_exists"},
      {"text-contains-1-2", "text_contains"},
      {"navigate-1718000000000", "navigate_1718000000000"},
      {"start", "start"},
      {"", ""},
      {"a-", "a_"},
      {"-x", "_x"},
  };
  for (const auto& [id, type] : cases) EXPECT_EQ(block_type(id), type) << id;
  EXPECT_TRUE(is_condition_type("element_visible"));
  EXPECT_FALSE(is_condition_type("navigate_1"));
}

TEST(StartBlock, IsTheFirstCommandWithoutANonEmptyTextPath) {
  // A null path leaves the key out, which is a different case from a path that is present but not
  // text.
  auto with_path = [](Json path) {
    CommandExecution command;
    command.command_name = "sleep";
    if (!path.is_null()) command.parameters["__execution_path"] = path;
    command.parameters["__block_id"] = "b";
    return command;
  };
  CommandExecution bare;  // no parameters at all
  bare.command_name = "sleep";
  // Expected values are indexes. The number 7 is not text, so it counts as no path, and so does a
  // command without parameters. When several commands qualify the first wins, as in the last two
  // rows. If each path is non-empty there is no start.
  const std::vector<std::pair<std::vector<CommandExecution>, std::optional<std::size_t>>> cases = {
      {{}, std::nullopt},
      {{with_path("a -> b"), with_path("a")}, std::nullopt},
      {{with_path("a -> b"), with_path("")}, 1},
      {{with_path("a"), with_path(7)}, 1},
      {{with_path("a"), with_path(nullptr), with_path("")}, 1},
      {{bare, with_path("")}, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(find_start_command(cases[i].first), cases[i].second) << "case " << i;
  }
}

TEST(ExecutionCount, IsASigned64BitIntegerElseOne) {
  // 2.0 is a floating-point value and "2" is text, so neither is accepted. The largest unsigned
  // 64-bit number does not fit a signed one and also falls back to 1, while negative integers pass
  // unchanged.
  const std::vector<std::pair<Json, std::int64_t>> cases = {
      {2, 2}, {-3, -3}, {2.0, 1}, {"2", 1}, {Json(18446744073709551615ull), 1}, {nullptr, 1}};
  for (const auto& [value, expected] : cases) {
    CommandExecution command;
    command.parameters["__execution_count"] = value;
    EXPECT_EQ(execution_count(command), expected) << value.dump();
  }
  EXPECT_EQ(execution_count(CommandExecution{}), 1);
}

// sleep-1 is not a condition block, so its first node is taken although that node says "false".
// Two commands share the id sleep-2 and the later one replaces the earlier, which shows in seconds
// being 2 and in sleep-3 never being reached.
TEST(Walk, FollowsTheFirstNextNodeOfPlainBlocksAndRunsTheLaterDuplicate) {
  Walk walk;
  walk.commands = {
      block("sleep", "sleep-1", flow_to({{"sleep-2", "false"}, {"sleep-3", "true"}}), {}, true),
      block("sleep", "sleep-2", flow_to({{"sleep-3", "always"}}), {{"seconds", 1}}),
      block("sleep", "sleep-3"),
      block("sleep", "sleep-2", flow_to({{"nowhere-9", "always"}}), {{"seconds", 2}}),
  };
  walk.run();
  EXPECT_EQ(walk.ran_blocks(), (std::vector<std::string>{"sleep-1", "sleep-2"}));
  EXPECT_EQ(walk.ran[1].parameters.at("seconds"), 2);  // the later command with that id
  EXPECT_FALSE(walk.session.error);
  // Two transitions: sleep-1 to sleep-2, then sleep-2 to nowhere-9. The unknown target ends the
  // walk without an error.
  EXPECT_EQ(walk.session.iteration_count, 2u);  // the step to an unknown id still counts
}

// Each flow breaks one rule: hasNext is false, nextNodes is an object, hasNext is text, the flow
// is an array, the node is bare text, or the first node's target is a number. In the last one the
// valid second node is not tried, as a plain block looks at the first node alone.
TEST(Walk, DeadEndsWhenTheFlowObjectDoesNotSayHasNextWithAnArray) {
  const std::vector<Json> flows = {
      {{"hasNext", false}, {"nextNodes", Json::array({{{"targetId", "sleep-2"}}})}},
      {{"hasNext", true}, {"nextNodes", {{"targetId", "sleep-2"}}}},
      {{"hasNext", "true"}, {"nextNodes", Json::array({{{"targetId", "sleep-2"}}})}},
      Json::array({true}),
      {{"hasNext", true}, {"nextNodes", Json::array({"sleep-2"})}},
      {{"hasNext", true}, {"nextNodes", Json::array({{{"targetId", 2}}, {{"targetId", "sleep-2"}}})}},
  };
  for (const auto& flow : flows) {
    Walk walk;
    walk.commands = {block("sleep", "sleep-1", flow, {}, true), block("sleep", "sleep-2")};
    walk.run();
    EXPECT_EQ(walk.ran_blocks(), std::vector<std::string>{"sleep-1"}) << flow.dump();
    EXPECT_FALSE(walk.session.error);
  }
}

// A condition block after an extraction that returned `last`, then the condition itself
// returning `own` (nothing when absent).
struct BranchCase {
  // Result of the block before the condition; it decides when the condition itself returns
  // nothing.
  Json last;
  std::optional<Json> own;
  // Target and condition pairs in the order they are tried.
  std::vector<std::pair<std::string, std::string>> nodes;
  std::vector<std::string> expected;  // blocks run after the condition
};

// The latest result picks the branch, and JSON true alone counts as true: "yes" and "x" both lead
// to the "false" node. Nodes are tried in order, so an "always" node, or one with an unknown
// condition such as "maybe", wins over a matching node after it. If nothing matches, as with true
// and a lone "false" node, the walk ends without an error.
TEST(Walk, ConditionBlocksFollowTheNodeMatchingTheLastResult) {
  const std::vector<BranchCase> cases = {
      {"x", true, {{"sleep-f", "false"}, {"sleep-t", "true"}}, {"sleep-t"}},
      {"x", false, {{"sleep-f", "false"}, {"sleep-t", "true"}}, {"sleep-f"}},
      {"x", "yes", {{"sleep-f", "false"}, {"sleep-t", "true"}}, {"sleep-f"}},
      {"x", true, {{"sleep-f", "always"}, {"sleep-t", "true"}}, {"sleep-f"}},
      {"x", true, {{"sleep-f", "maybe"}, {"sleep-t", "true"}}, {"sleep-f"}},
      // The condition returned nothing: an earlier value decides.
      {true, std::nullopt, {{"sleep-f", "false"}, {"sleep-t", "true"}}, {"sleep-t"}},
      {"x", std::nullopt, {{"sleep-f", "false"}, {"sleep-t", "true"}}, {"sleep-f"}},
      {"x", true, {{"sleep-f", "false"}}, {}},
  };
  for (const auto& c : cases) {
    Walk walk;
    walk.commands = {
        block("get_text", "get-text-1", flow_to({{"element-exists-2", "always"}}), {}, true),
        block("element_exists", "element-exists-2", flow_to(c.nodes)),
        block("sleep", "sleep-t"),
        block("sleep", "sleep-f"),
    };
    // The two sleep blocks also return `own`, which does no harm because neither has a next block.
    walk.outcome = [&c](const CommandExecution& command) -> CommandOutcome {
      if (command.command_name == "get_text") return std::optional<Json>(c.last);
      return c.own;
    };
    walk.run();
    std::vector<std::string> expected = {"get-text-1", "element-exists-2"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(walk.ran_blocks(), expected) << c.last.dump() << " " << c.nodes[0].second;
  }
}

// A condition needs some earlier result before its nodes are looked at. The runner returns nothing
// here, so even "always" is not followed.
TEST(Walk, AConditionWithNoResultYetHasNoNextBlockEvenWithAnAlwaysNode) {
  Walk walk;
  walk.commands = {
      block("element_exists", "element-exists-1", flow_to({{"sleep-2", "always"}}), {}, true),
      block("sleep", "sleep-2")};
  walk.run();
  EXPECT_EQ(walk.ran_blocks(), std::vector<std::string>{"element-exists-1"});
}

TEST(Walk, ConditionNodesWithoutATextTargetArePassedOver) {
  Walk walk;
  // The first node is not an object and the second has no target, so both are skipped, although
  // the second has the matching condition. The third has no condition and is treated as "always".
  Json nodes = Json::array({7, {{"condition", "true"}}, {{"targetId", "sleep-2"}}});
  walk.commands = {
      block("text_contains", "text-contains-1", {{"hasNext", true}, {"nextNodes", nodes}}, {},
            true),
      block("sleep", "sleep-2")};
  walk.outcome = [](const CommandExecution& command) -> CommandOutcome {
    if (command.command_name == "text_contains") return std::optional<Json>(true);
    return std::optional<Json>{};
  };
  walk.run();
  EXPECT_EQ(walk.ran_blocks(), (std::vector<std::string>{"text-contains-1", "sleep-2"}));
  // The condition step writes four lines, the last of them its branch, and the sleep step adds a
  // start and a completion line.
  ASSERT_EQ(walk.session.execution_logs.size(), 6u);
  EXPECT_EQ(walk.session.execution_logs[3], "🔀 [1] Condition: true -> Following always path");
}

// Inputs that are not text are dropped, so "a", 7, "b" runs twice. If none remain, the block runs
// once with its own url, and an own url that is not text becomes empty text. The loop leaves the
// stack when it is done, and going round it adds no transitions.
TEST(Walk, MultiInputBlocksRunOncePerTextInputAndFallBackToTheirOwnItem) {
  struct Case {
    Json list;
    Json own;
    std::vector<std::string> urls;
  };
  const std::vector<Case> cases = {
      {Json::array({"a", 7, "b"}), "own", {"a", "b"}},
      {Json::array(), "own", {"own"}},
      {Json::array({7}), "own", {"own"}},
      {Json::array({7}), 5, {""}},
  };
  for (const auto& c : cases) {
    Walk walk;
    walk.commands = {block("navigate", "navigate-1", nullptr, {{"urls", c.list}, {"url", c.own}},
                           true)};
    walk.run();
    EXPECT_EQ(walk.ran_param("url"), c.urls) << c.list.dump();
    EXPECT_EQ(walk.ran[0].parameters.at("urls"), c.list);  // the list stays in the copy
    EXPECT_EQ(walk.session.iteration_count, 0u);
    EXPECT_TRUE(walk.session.loop_stack.empty());
  }
}

// Three inputs take the chain round three times. While inputs remain, loop_continue goes back to
// the navigate block and ignores its own flow. After the third input it follows that flow to
// get-title-4, which runs outside the loop.
TEST(Walk, LoopContinueLeadsBackToTheLoopAndOnAfterTheLastInput) {
  Walk walk;
  walk.commands = {
      block("navigate", "navigate-1", flow_to({{"get-text-2", "always"}}),
            {{"urls", {"p1", "p2", "p3"}}, {"url", ""}}, true),
      block("get_text", "get-text-2", flow_to({{"loop-continue-3", "always"}})),
      block("loop_continue", "loop-continue-3", flow_to({{"get-title-4", "always"}})),
      block("get_title", "get-title-4"),
  };
  walk.outcome = [](const CommandExecution& command) -> CommandOutcome {
    if (command.command_name == "loop_continue") {
      // This marker object tells the walk to go back to the loop; it is a signal and not extracted
      // data.
      return std::optional<Json>(
          Json{{"message", "Loop continue block reached"}, {"loop_continue", true}});
    }
    if (command.command_name == "navigate") return std::optional<Json>{};
    return std::optional<Json>(command.command_name);
  };
  walk.run();
  EXPECT_EQ(walk.ran_param("url"), (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(walk.ran_blocks(),
            (std::vector<std::string>{"navigate-1", "get-text-2", "loop-continue-3", "navigate-1",
                                      "get-text-2", "loop-continue-3", "navigate-1", "get-text-2",
                                      "loop-continue-3", "get-title-4"}));
  // Two transitions inside each of three passes make 6, the two jumps back make 8, and the step to
  // get-title-4 makes 9.
  EXPECT_EQ(walk.session.iteration_count, 9u);
  // One value from each of the three get_text runs and one from get_title.
  EXPECT_EQ(walk.session.results.size(), 4u);  // loop_continue's marker is not kept
  const auto& logs = walk.session.execution_logs;
  EXPECT_NE(std::find(logs.begin(), logs.end(), "🔁 [3] Continuing navigate loop with input 2/3"),
            logs.end());
  EXPECT_NE(std::find(logs.begin(), logs.end(), "🔁 [9] Completed navigate loop after 3 inputs"),
            logs.end());
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "🔗 [5] get_text (block: get-text-2, execution: 1, loop: 2/3 (p2))"),
            logs.end());

  // The events carry the loop view; after the loop ends they carry none.
  auto events = walk.app.events();
  // Ten steps with two events each. Event 6 starts the fourth step, which is navigate with the
  // second input, and event 18 starts get_title after the loop has gone.
  ASSERT_EQ(events.size(), 20u);
  EXPECT_EQ(events[6]["loop_start_block_id"], "navigate-1");
  EXPECT_EQ(events[6]["loop_index"], 2);
  EXPECT_EQ(events[6]["loop_total"], 3);
  EXPECT_EQ(events[6]["loop_value"], "p2");
  EXPECT_TRUE(events[18]["loop_index"].is_null());
  EXPECT_EQ(events[19]["command_name"], "get_title");
}

// sleep-3 has no next block, so the walk returns to the innermost loop, navigate with u1 and u2.
// Once that one is used up the walk ends and does not go back to the outer loop: "x" is typed and
// "y" never is.
TEST(Walk, TheChainAfterALoopRunsPerInputAndOlderLoopsAreNotResumed) {
  Walk walk;
  walk.commands = {
      block("type_text", "type-text-1", flow_to({{"navigate-2", "always"}}),
            {{"texts", {"x", "y"}}, {"selector", "#q"}}, true),
      block("navigate", "navigate-2", flow_to({{"sleep-3", "always"}}), {{"urls", {"u1", "u2"}}}),
      block("sleep", "sleep-3"),
  };
  walk.run();
  // The inner loop runs both inputs once; then its dead end ends the walk.
  EXPECT_EQ(walk.ran_blocks(), (std::vector<std::string>{"type-text-1", "navigate-2", "sleep-3",
                                                          "navigate-2", "sleep-3"}));
  EXPECT_EQ(walk.ran[0].parameters.at("text"), "x");
  // type-text-1 to navigate-2, then navigate-2 to sleep-3 twice. The return from the dead end is
  // free, unlike the jump made by a loop_continue block.
  EXPECT_EQ(walk.session.iteration_count, 3u);  // the loop's own return does not count
  EXPECT_EQ(walk.session.loop_stack.size(), 1u);  // the outer loop is left where it stood
  const auto& logs = walk.session.execution_logs;
  // Each of the first three steps wrote two lines, so index 6 opens the fourth step. It is
  // numbered 3 again because the return was not counted, and the return wrote no line of its own.
  EXPECT_EQ(logs[6], "🔗 [3] navigate (block: navigate-2, execution: 1, loop: 2/2 (u2))");
}

// An end block has a next node here, so going on to sleep-2 shows that the marker was not obeyed.
// The text "true" does not end the walk, and a marker that is not obeyed is kept as an ordinary
// result.
TEST(Walk, EndBlocksEndTheWalkButOnlyWithTerminatedTrue) {
  for (Json terminated : {Json(true), Json(false), Json("true")}) {
    Walk walk;
    walk.commands = {block("end_execution", "end-1", flow_to({{"sleep-2", "always"}}), {}, true),
                     block("sleep", "sleep-2")};
    Json marker = {{"message", "Execution terminated by end block"}, {"terminated", terminated}};
    walk.outcome = [&](const CommandExecution& command) -> CommandOutcome {
      if (command.command_name == "end_execution") return std::optional<Json>(marker);
      return std::optional<Json>{};
    };
    walk.run();
    // Compares JSON values, so the text "true" is not equal to the boolean.
    const bool ends = terminated == true;
    EXPECT_EQ(walk.ran.size(), ends ? 1u : 2u) << terminated.dump();
    EXPECT_EQ(walk.session.results.size(), ends ? 0u : 1u);
    EXPECT_FALSE(walk.session.error);
    if (ends) {
      EXPECT_EQ(walk.session.execution_logs.back(), "🔚 [1] Execution terminated by end block");
    }
  }
}

// With no loop to return to, the block acts like a plain one and follows its first node. The
// marker is still left out of the results, and the log says that no loop was active.
TEST(Walk, LoopContinueWithoutALoopGoesOnByItsOwnFlow) {
  Walk walk;
  walk.commands = {block("loop_continue", "loop-continue-1", flow_to({{"sleep-2", "always"}}), {},
                         true),
                   block("sleep", "sleep-2")};
  walk.outcome = [](const CommandExecution& command) -> CommandOutcome {
    if (command.command_name == "loop_continue") {
      return std::optional<Json>(Json{{"message", "m"}, {"loop_continue", true}});
    }
    return std::optional<Json>{};
  };
  walk.run();
  EXPECT_EQ(walk.ran.size(), 2u);
  EXPECT_EQ(walk.session.execution_logs[2], "🔁 [1] Loop Continue had no active multi-input loop");
  EXPECT_TRUE(walk.session.results.empty());
}

// Two blocks point at each other, so just the limit can end this walk. The thousandth transition
// is counted, and the block it leads to is not run. Progress would be 1000 of 2 and stays at 100.
TEST(Walk, ACycleStopsAfterAThousandTransitions) {
  Walk walk;
  walk.commands = {block("sleep", "sleep-1", flow_to({{"sleep-2", "always"}}), {}, true),
                   block("sleep", "sleep-2", flow_to({{"sleep-1", "always"}}))};
  walk.run();
  EXPECT_EQ(walk.ran.size(), 1000u);
  EXPECT_EQ(walk.session.iteration_count, 1000u);
  EXPECT_EQ(walk.session.error,
            "Execution stopped: Maximum iteration limit reached (possible infinite loop)");
  auto events = walk.app.events();
  EXPECT_EQ(events.back()["executed_commands"], 1000);
  EXPECT_EQ(events.back()["progress"], 100);
}

TEST(Walk, ACancellationIsSeenAtTheStartOfTheNextStep) {
  Walk walk;
  walk.commands = {block("sleep", "sleep-1", flow_to({{"get-text-2", "always"}}), {}, true),
                   block("get_text", "get-text-2")};
  // Sets the flag from inside the first command, so the cancel arrives while a step is running.
  walk.during = [&](const CommandExecution&) { walk.session.cancel_flag->store(true); };
  walk.run();
  EXPECT_EQ(walk.ran.size(), 1u);  // the running command finished; the next one did not run
  EXPECT_EQ(walk.session.error, "Execution cancelled by user");
  auto events = walk.app.events();
  // Running and completed for the first block, then cancelled for the second, which never reports
  // running. One of two commands was done, hence 50.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].dump(),
            R"({"session_id":"s","block_id":"get-text-2","command_name":"get_text","status":"cancelled","progress":50,"executed_commands":1,"total_commands":2,"message":"Cancelled at get_text","loop_start_block_id":null,"loop_index":null,"loop_total":null,"loop_value":null})");
  EXPECT_EQ(walk.session.execution_logs.back(), "🛑 Execution cancelled at block: get-text-2");
}

// The failing block points back to the first one, so a walk that went on after an error would show
// up as further events.
TEST(Walk, AFailureEndsTheWalkWithItsTextAndOneFailedEvent) {
  Walk walk;
  walk.commands = {block("get_text", "get-text-1", flow_to({{"get-text-2", "always"}}), {}, true),
                   block("get_text", "get-text-2", flow_to({{"click-3", "always"}})),
                   block("click", "click-3", flow_to({{"get-text-1", "always"}}))};
  walk.outcome = [](const CommandExecution& command) -> CommandOutcome {
    if (command.command_name == "click") return make_error("Element not found: #go");
    return std::optional<Json>(Json("t"));
  };
  walk.run();
  EXPECT_EQ(walk.session.error, "Element not found: #go");
  EXPECT_EQ(walk.statuses(), (std::vector<std::string>{"running", "completed", "running",
                                                       "completed", "running", "failed"}));
  auto events = walk.app.events();
  // Progress counts finished steps: one of three is 33 when the second block starts and two of
  // three is 67 when it completes. The failed third step is not counted, so its event stays at 67.
  EXPECT_EQ(events[2]["progress"], 33);
  EXPECT_EQ(events[3]["progress"], 67);
  EXPECT_EQ(events[5]["progress"], 67);
  EXPECT_EQ(events[5]["executed_commands"], 2);
  EXPECT_EQ(events[5]["message"], "click failed: Element not found: #go");
  // Tests for a prefix, because the measured duration after it varies.
  EXPECT_EQ(walk.session.execution_logs.back().rfind("❌ [3] Failed after ", 0), 0u);
}

// Compares the raw payload text, which also fixes the order of the keys and the nulls sent outside
// a loop. The start event has executed nothing yet; the completion event counts its own step and
// reaches 1 of 1.
TEST(Walk, EventsOfOneStepRunFromZeroToAHundred) {
  Walk walk;
  walk.commands = {block("sleep", "sleep-1", nullptr, {}, true)};
  walk.run();
  auto texts = walk.app.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            R"({"session_id":"s","block_id":"sleep-1","command_name":"sleep","status":"running","progress":0,"executed_commands":0,"total_commands":1,"message":"Running sleep","loop_start_block_id":null,"loop_index":null,"loop_total":null,"loop_value":null})");
  EXPECT_EQ(walk.app.events()[1]["progress"], 100);
  EXPECT_EQ(walk.app.events()[1]["executed_commands"], 1);
  EXPECT_EQ(walk.app.events()[1]["message"], "Completed sleep");
  EXPECT_EQ(walk.app.names(), (std::vector<std::string>{"scrapper-progress", "scrapper-progress"}));
}

// Without a path the command counts as the start block, but without an id the walk has no block to
// go to. That is a quiet end: no error, no event and no run.
TEST(Walk, AStartWithoutABlockIdEndsAtOnceAndDoesNotRun) {
  Walk walk;
  CommandExecution start;
  start.command_name = "sleep";
  walk.commands = {start};
  walk.run();
  EXPECT_TRUE(walk.ran.empty());
  EXPECT_FALSE(walk.session.error);
  EXPECT_TRUE(walk.app.events().empty());
}

}  // namespace
}  // namespace gleanary::scrapper

// --- Whole runs against a scripted WebDriver server: no browser is started. ---------------

namespace gleanary::scrapper {
namespace {

// Runs run_session from start to end with a loopback HTTP server in the place of ChromeDriver. The
// service hooks replace starting the driver and finding Chrome, so the run opens a session, walks
// the commands and deletes the session by real requests. A test reads the outcome from the
// response, the recorded events, the executor's registrations and the server's request list.
class FakeDriverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    logging::detail::reset_logger_slots();
    // The port reaches the run through this text alone, since the URL hook below answers with an
    // error. Changing the wording could stop the run from finding the server.
    options_.services.ensure_chromedriver_process = [this]() -> Result<std::string> {
      return "✅ ChromeDriver started successfully on port " + std::to_string(driver_.port());
    };
    options_.services.get_chromedriver_url = []() -> Result<std::string> {
      return make_error("ChromeDriver service is not running");
    };
    options_.services.find_chrome_binary = []() -> Result<std::filesystem::path> {
      return std::filesystem::path("/usr/bin/chromium");
    };
    // Avoids a fixed debugging port, where a browser already open on the test machine could
    // answer.
    options_.services.debugging_address = "127.0.0.1:" + std::to_string(testing::free_port());
  }
  void TearDown() override { logging::detail::reset_logger_slots(); }

  // The fixed id "run-1" is the one flag_registered and the tests look up, so requests that keep
  // it share one registration.
  records::ScrapperRequest request(std::vector<CommandExecution> commands) {
    records::ScrapperRequest r;
    r.commands = std::move(commands);
    r.session_id = "run-1";
    records::BrowserConfig config;
    config.headless = true;
    config.timeout = 5;
    r.browser_config = config;
    return r;
  }

  bool flag_registered() {
    // A run may be changing the map from another thread, so the lookup takes the map's own lock.
    std::lock_guard lock(executor_->cancel_flags->mutex);
    return executor_->cancel_flags->map.count("run-1") == 1;
  }

  std::size_t deletes() {
    std::size_t n = 0;
    // Adds one for each DELETE seen since the fixture began; the count is never reset, so a test
    // with several runs has to compare with an earlier value.
    for (const auto& r : driver_.requests()) n += r.method == "DELETE";
    return n;
  }

  testing::TempHome home_;
  // New Session gives "s1"; Back takes three seconds; everything else answers null.
  testing::LoopbackServer driver_{[](const testing::HttpRequest& r) {
    if (r.method == "POST" && r.target == "/session") {
      return testing::HttpResponse{200, "application/json",
                                   R"({"value":{"sessionId":"s1","capabilities":{}}})"};
    }
    // Far longer than the 300 ms limit set by the time limit test, so that command is certain to
    // be still running when its time is up.
    if (r.target == "/session/s1/back") std::this_thread::sleep_for(std::chrono::seconds(3));
    if (r.target == "/session/s1/url" && r.method == "GET") {
      return testing::HttpResponse{200, "application/json", R"({"value":"about:blank"})"};
    }
    return testing::HttpResponse{200, "application/json", R"({"value":null})"};
  }};
  RunOptions options_;
  // Declared after driver_ and so destroyed before it: the fixture drops its executor while the
  // server still exists.
  std::shared_ptr<ScrapperExecutor> executor_ = ScrapperExecutor::create();
  testing::RecordingAppHandle app_;
};

// The driver fails before the walk begins, so there are no events and no data. The cause is kept
// behind a fixed prefix, and the cancel flag is removed although no step ran.
TEST_F(FakeDriverRun, ABrowserFailureAnswersWithoutStepsAndUnregisters) {
  options_.services.ensure_chromedriver_process = []() -> Result<std::string> {
    return make_error("ChromeDriver not found in any expected location. Please ensure Chrome "
                      "setup is completed.");
  };
  auto response = run_session(*executor_, request({block("sleep", "sleep-1", nullptr, {}, true)}),
                              &app_, options_);
  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.message.rfind("Failed to initialize browser: ", 0), 0u) << response.message;
  EXPECT_NE(response.message.find("ChromeDriver not found"), std::string::npos);
  EXPECT_FALSE(response.data);
  EXPECT_EQ(response.session_id, "run-1");
  EXPECT_TRUE(app_.events().empty());
  EXPECT_FALSE(flag_registered());
}

TEST_F(FakeDriverRun, ARunCancelledBeforeItStartedEndsCancelledWithoutABrowser) {
  // admit_run registers the cancel flag before the run itself starts. A cancel in between is
  // therefore accepted and kept, and the run sees it when the admitted request is handed over.
  AdmittedRun admitted =
      admit_run(*executor_, request({block("sleep", "sleep-1", nullptr, {}, true)}));
  ASSERT_TRUE(flag_registered());
  ASSERT_TRUE(cancel_session(*executor_, "run-1").ok());
  bool driver_started = false;
  options_.services.ensure_chromedriver_process = [&]() -> Result<std::string> {
    driver_started = true;
    return make_error("unused");
  };

  auto response = run_session(*executor_, std::move(admitted), &app_, options_);
  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.message, "Execution cancelled by user");
  EXPECT_EQ(response.session_id, "run-1");
  // The answer has the shape of a cancelled walk, with data and one cancelled event, not that of a
  // browser failure.
  EXPECT_EQ((*response.data)["commands_executed"], 0);
  auto events = app_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "cancelled") << events[0].dump();
  EXPECT_FALSE(driver_started);
  EXPECT_TRUE(driver_.requests().empty());
  EXPECT_FALSE(flag_registered());
}

// The first list is empty and the second holds a block whose path is not empty, so neither has a
// start. Unlike the other endings this one keeps the session and its flag, which lets the caller
// still find, cancel and close it by id.
TEST_F(FakeDriverRun, NoStartBlockLeavesTheSessionAndTheFlagRegistered) {
  for (auto commands : {std::vector<CommandExecution>{},
                        std::vector<CommandExecution>{block("sleep", "sleep-1")}}) {
    auto response = run_session(*executor_, request(commands), &app_, options_);
    EXPECT_EQ(response.serialize(),
              R"({"success":false,"message":"No starting node found in execution graph","data":null,"session_id":"run-1"})");
    EXPECT_TRUE(flag_registered());
    EXPECT_TRUE(find_session(*executor_, "run-1"));
    EXPECT_TRUE(cancel_session(*executor_, "run-1").ok());
  }
  // Neither run sent a Delete Session; ending the session is left to the explicit close that
  // follows.
  EXPECT_EQ(deletes(), 0u);
  EXPECT_TRUE(close_session(*executor_, "run-1").ok());
}

TEST_F(FakeDriverRun, AWalkThatRunsNothingSucceedsAndEndsTheSession) {
  CommandExecution unnamed;  // no block id, no path: the start, but never run
  unnamed.command_name = "sleep";
  auto response = run_session(*executor_, request({unnamed}), &app_, options_);
  EXPECT_TRUE(response.success);
  // The message counts the commands in the request, while commands_executed below counts results,
  // so 1 and 0 go together.
  EXPECT_EQ(response.message.rfind("Successfully executed 1 commands in ", 0), 0u);
  EXPECT_EQ((*response.data)["message"], "No data extracted");
  EXPECT_EQ((*response.data)["commands_executed"], 0);
  EXPECT_FALSE(flag_registered());
  EXPECT_FALSE(find_session(*executor_, "run-1"));
  EXPECT_EQ(cancel_session(*executor_, "run-1").error(), "Session not found: run-1");
  // The Delete Session goes out in the background.
  for (int i = 0; i < 100 && deletes() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(deletes(), 1u);
}

TEST_F(FakeDriverRun, ARunWithoutASessionIdGetsAFreshUuid) {
  // With no commands there is no start block, so the session stays registered and can be looked up
  // under the new id. A UUID in text form has 32 digits and 4 hyphens, hence 36. The missing
  // application handle must not matter either.
  auto r = request({});
  r.session_id.reset();
  auto response = run_session(*executor_, r, nullptr, options_);
  ASSERT_TRUE(response.session_id);
  EXPECT_EQ(response.session_id->size(), 36u);
  EXPECT_TRUE(find_session(*executor_, *response.session_id));
  EXPECT_TRUE(close_session(*executor_, *response.session_id).ok());
}

// go_back takes 3 s on the server against a limit of 300 ms. The walk stops there, so the events
// are one start and one failure, and sleep-2 never runs.
TEST_F(FakeDriverRun, ACommandPastTheTimeLimitIsAbandoned) {
  options_.command_time_limit = std::chrono::milliseconds(300);
  auto response = run_session(
      *executor_,
      request({block("go_back", "go-back-1", flow_to({{"sleep-2", "always"}}), {}, true),
               block("sleep", "sleep-2", nullptr, {{"seconds", 0}})}),
      &app_, options_);
  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.message, "Command 'go_back' timed out after 30 minutes");
  auto events = app_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["message"], "go_back failed: Command 'go_back' timed out after 30 minutes");
  EXPECT_EQ((*response.data)["total_commands"], 2);
  for (int i = 0; i < 100 && deletes() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(deletes(), 1u);  // Delete Session still goes through the aborted connection
}

// The test itself holds the profile, so the run has to wait before it may ask for a browser. The
// first pass cancels that wait and the second releases the profile; both use the same executor,
// server and session id, so the first pass must leave nothing behind that would block the second.
TEST_F(FakeDriverRun, ARunWaitsWhileTheProfileIsHeldAndACancelEndsTheWait) {
  std::size_t deletes_before = 0;
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled while waiting" : "profile freed while waiting");
    testing::RecordingAppHandle app;
    auto holder = hold_profile({});
    ASSERT_TRUE(holder.ok()) << holder.error();
    records::ScrapperResponse response;
    std::thread run([&] {
      response = run_session(
          *executor_, request({block("sleep", "sleep-1", nullptr, {{"duration", 0}}, true)}),
          &app, options_);
    });
    // Waits up to 2 s for the first event, which shows that the run has reached the hold.
    for (int i = 0; i < 200 && app.events().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(app.events().size(), 1u);
    // No block has been entered yet, so block_id is null while command_name already names the
    // command that will run first.
    EXPECT_EQ(app.texts()[0],
              R"({"session_id":"run-1","block_id":null,"command_name":"sleep","status":"waiting","progress":0,"executed_commands":0,"total_commands":1,"message":"Waiting for the browser: another run is using it","loop_start_block_id":null,"loop_index":null,"loop_total":null,"loop_value":null})");
    // Still waiting a while later: no browser was asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(driver_.requests().empty());
    if (cancel) {
      EXPECT_TRUE(cancel_session(*executor_, "run-1").ok());
    } else {
      holder->reset();
    }
    // `response` is written by the other thread and may be read only after this join.
    run.join();
    // Needed after a cancel, where the test still has the profile and would block the checks below
    // and the next pass. After a release it changes nothing.
    holder->reset();
    const auto events = app.events();
    if (cancel) {
      EXPECT_FALSE(response.success);
      EXPECT_EQ(response.message, "Execution cancelled by user");
      EXPECT_EQ((*response.data)["execution_logs"],
                Json::parse(R"(["🛑 Execution cancelled at block: sleep-1"])"));
      EXPECT_EQ((*response.data)["commands_executed"], 0);
      EXPECT_EQ((*response.data)["total_commands"], 1);
      // Waiting and then cancelled: the step never reported running, yet the cancelled event names
      // the block where the walk would have begun.
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[1]["status"], "cancelled");
      EXPECT_EQ(events[1]["block_id"], "sleep-1");
      EXPECT_EQ(events[1]["message"], "Cancelled at sleep");
      EXPECT_TRUE(driver_.requests().empty());
    } else {
      EXPECT_TRUE(response.success) << response.message;
      // Waiting, running and completed.
      ASSERT_EQ(events.size(), 3u);
      EXPECT_EQ(events[2]["status"], "completed");
      for (int i = 0; i < 100 && deletes() == deletes_before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // The server's list covers both passes, so one more than the earlier count means that this
      // run deleted its session once.
      EXPECT_EQ(deletes(), deletes_before + 1);
    }
    // Either way the run is over: its flag is gone and it holds the profile no longer.
    EXPECT_FALSE(flag_registered());
    // The profile may come free shortly after run_session has returned, so this retries for up to
    // 2 s. Each probe has a limit of 0 and does not wait itself, and its hold is a temporary that
    // ends with the check, leaving the profile free for the next one.
    for (int i = 0; i < 100 && !hold_profile({nullptr, std::chrono::milliseconds(0), nullptr}).ok(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(hold_profile({nullptr, std::chrono::milliseconds(0), nullptr}).ok());
    deletes_before = deletes();
  }
}

}  // namespace
}  // namespace gleanary::scrapper
