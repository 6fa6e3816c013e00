// The interpreter's frame against a scripted driver: what is refused before any request,
// the retry count of the element search, the flow markers, and pauses that end when the
// walk abandons the command.
#include "scrapper/interpreter.h"

#include <gtest/gtest.h>

#include <thread>

#include "scrapper/fake_webdriver.h"
#include "scrapper/params.h"

namespace gleanary::scrapper {
namespace {

// Keys are taken over unfiltered, including those with leading underscores, so the interpreter
// sees them just as a caller would send them.
records::CommandExecution command(const std::string& name, const json::Value& params) {
  records::CommandExecution c;
  c.command_name = name;
  for (auto it = params.begin(); it != params.end(); ++it) c.parameters[it.key()] = it.value();
  return c;
}

// Gives each test its own fake driver, executor and open session. Opening the session already
// sends two requests, so tests compare counts before and after a command or add those two. Members
// are destroyed in reverse order, so the fixture's handle is released while the fake server still
// exists.
class InterpreterFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    auto session = webdriver::Session::create(fake_.url(), json::Value::object());
    ASSERT_TRUE(session.ok()) << session.error();
    session_ = *session;
  }

  // Sends the command through execute_command, so name lookup and parameter checks run as well.
  // Without a flag nothing can cut the command short.
  CommandOutcome run(const std::string& name, const json::Value& params,
                     const AbandonFlag* abandoned = nullptr) {
    return execute_command(*executor_, *session_, command(name, params), abandoned);
  }
  std::size_t requests() { return fake_.server.requests().size(); }
  std::size_t find_requests() { return fake_.requests_to("POST", "/session/s1/element").size(); }

  testing::FakeWebDriver fake_;
  std::shared_ptr<ScrapperExecutor> executor_ = ScrapperExecutor::create();
  webdriver::SessionHandle session_;
};

// The text "10" is not a number, 1 is not true and "true" is not a boolean; an integer such as 10
// does read as the double 10.0. A null value gives the same error as an absent key.
TEST(ParameterGetters, NeverConvertBetweenJsonKinds) {
  ParamMap params = {{"s", "10"},  {"n", 10},   {"neg", -3}, {"f", 2.5},
                     {"b", true},  {"one", 1},  {"nul", nullptr}, {"t", "true"},
                     {"arr", json::Value::array()}};
  EXPECT_EQ(*get_string_param(params, "s"), "10");
  EXPECT_EQ(*get_number_param(params, "n"), 10.0);
  EXPECT_EQ(*get_number_param(params, "neg"), -3.0);
  EXPECT_EQ(*get_number_param(params, "f"), 2.5);
  EXPECT_TRUE(*get_bool_param(params, "b"));
  for (const char* name : {"n", "b", "nul", "arr", "absent"}) {
    EXPECT_EQ(get_string_param(params, name).error(),
              std::string("Missing or invalid string parameter: ") + name);
  }
  for (const char* name : {"s", "b", "nul", "absent"}) {
    EXPECT_EQ(get_number_param(params, name).error(),
              std::string("Missing or invalid number parameter: ") + name);
  }
  for (const char* name : {"one", "t", "nul", "absent"}) {
    EXPECT_EQ(get_bool_param(params, name).error(),
              std::string("Missing or invalid boolean parameter: ") + name);
  }
  EXPECT_EQ(number_param_or(params, "s", 10), 10);
  // The value is the text "true", so false can only be the fallback: it covers a value of the
  // wrong kind as well as a missing one.
  EXPECT_FALSE(bool_param_or(params, "t", false));
}

// The bare "__" is dropped because it has the two underscores and needs nothing after them. One
// leading underscore, underscores further in and the empty key survive, which leaves four of the
// seven.
TEST(CleanParameters, DropsOnlyKeysWithTwoLeadingUnderscores) {
  ParamMap params = {{"__block_id", "b"}, {"__flow_control", json::Value::object()},
                     {"__", 1},           {"_", 2},
                     {"_single", 3},      {"a__b", 4},
                     {"", 5}};
  ParamMap cleaned = clean_parameters(params);
  EXPECT_EQ(cleaned.size(), 4u);
  for (const char* kept : {"_", "_single", "a__b", ""}) EXPECT_EQ(cleaned.count(kept), 1u) << kept;
}

// The rows pin which complaint wins. An absent key is "Required", while a key holding null or the
// wrong kind is "Missing or invalid". A key with leading underscores does not stand in for the
// real one. Waits with a timeout below 1 fail without a single request, and their message repeats
// the number as given, such as 0.9 or -3.
TEST_F(InterpreterFrame, RefusesBeforeAnyRequest) {
  struct Case {
    const char* name;
    const char* params;
    const char* error;
  };
  const Case cases[] = {
      {"Click", R"({"selector":"#a"})", "Unknown command: Click"},
      {"click", R"({})", "Required parameter 'selector' is missing"},
      {"click", R"({"__selector":"#a"})", "Required parameter 'selector' is missing"},
      {"click", R"({"selector":null})", "Missing or invalid string parameter: selector"},
      {"click", R"({"selector":5})", "Missing or invalid string parameter: selector"},
      {"type_text", R"({})", "Required parameter 'selector' is missing"},
      {"type_text", R"({"selector":"#a"})", "Required parameter 'text' is missing"},
      {"scroll", R"({"selector":"#a"})", "Required parameter 'direction' is missing"},
      {"scroll", R"({"direction":"Down"})", "Invalid scroll direction: Down"},
      {"sleep", R"({"duration":"5"})", "Missing or invalid number parameter: duration"},
      {"set_window_size", R"({"width":"1","height":"2"})",
       "Missing or invalid number parameter: width"},
      {"set_window_size", R"({"width":1})", "Required parameter 'height' is missing"},
      {"wait_for_element", R"({"selector":"#x","timeout":0.9})",
       "Element '#x' not found within 0.9 seconds"},
      {"wait_for_element", R"({"selector":"#x","timeout":-3})",
       "Element '#x' not found within -3 seconds"},
      {"wait_for_page_load", R"({"timeout":0.5})", "Page did not load within 0.5 seconds"},
      {"wait_for_text", R"({"text":"a","timeout":0})", "Text 'a' not found within 0 seconds"},
      {"navigate", R"({"url":"https:"})", "empty host"},
      {"structured_extract", R"({"row_selector":"tr","columns":"{}"})",
       "Invalid columns JSON: invalid type: map, expected a sequence"},
      {"structured_extract", R"({"row_selector":"tr","columns":[]})",
       "Missing or invalid string parameter: columns"},
  };
  for (const auto& c : cases) {
    // Taken anew for each row, since the fake keeps every request since SetUp. An equal count
    // afterwards proves that the refusal came before any traffic.
    const std::size_t before = requests();
    auto outcome = run(c.name, json::Value::parse(c.params));
    ASSERT_FALSE(outcome.ok()) << c.name << " " << c.params;
    EXPECT_EQ(outcome.error(), c.error) << c.name << " " << c.params;
    EXPECT_EQ(requests(), before) << c.name << " " << c.params;
  }
}

TEST_F(InterpreterFrame, FlowMarkersSendNothingWhateverTheirParameters) {
  auto end = run("end_execution", json::Value::parse(R"({"x":1,"__block_id":"b"})"));
  ASSERT_TRUE(end.ok());
  // The dumped text is compared whole, so the order of the members matters: message comes first in
  // both markers.
  EXPECT_EQ(end->value().dump(), R"({"message":"Execution terminated by end block","terminated":true})");
  auto next = run("loop_continue", json::Value::object());
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->value().dump(), R"({"message":"Loop continue block reached","loop_continue":true})");
  EXPECT_EQ(requests(), 1u + 1u);  // New Session and its timeouts only
}

// The timeout is cut to a whole number, negatives count as 0, and the searches are twice that plus
// one: 2.9 gives 2 * 2 + 1 = 5, 1 gives 3, and both 0 and -3 give 1. The fake answers searches
// with a null value, which holds no element, so each attempt fails. The XPath selector follows the
// same rule.
TEST_F(InterpreterFrame, ClickRetriesTwiceItsTimeoutPlusOnce) {
  const std::pair<const char*, std::size_t> cases[] = {
      {R"({"selector":"#x","timeout":2.9})", 5},
      {R"({"selector":"#x","timeout":0})", 1},
      {R"({"selector":"#x","timeout":-3})", 1},
      {R"({"selector":"//x","timeout":1})", 3},
  };
  for (const auto& [params, finds] : cases) {
    const std::size_t before = find_requests();
    auto outcome = run("click", json::Value::parse(params));
    ASSERT_FALSE(outcome.ok());
    const std::string selector = json::Value::parse(params)["selector"];
    // A result of 0 from rfind with start 0 means that the error begins with this text; the reason
    // after the dash is left open.
    EXPECT_EQ(outcome.error().rfind("Element not found: " + selector + " - ", 0), 0u)
        << outcome.error();
    EXPECT_EQ(find_requests() - before, finds) << params;
  }
}

TEST_F(InterpreterFrame, SleepClampsNegativeAndHugeDurationsAndEndsWhenAbandoned) {
  // A negative duration counts as no pause and succeeds instead of being refused.
  ASSERT_TRUE(run("sleep", json::Value::parse(R"({"duration":-5})")).ok());
  auto slept = run("sleep", json::Value::parse(R"({"duration":0.25})"));
  ASSERT_TRUE(slept.ok());
  // Success without a value: the outcome is ok, but the optional inside is empty.
  EXPECT_FALSE(slept->has_value());

  AbandonFlag abandoned{false};
  // Sets the flag from a second thread while the main one sleeps. A duration of 1e300 seconds
  // would never run out, so the test can end only if the pause watches the flag.
  std::thread walk([&abandoned] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    abandoned.store(true);
  });
  auto huge = run("sleep", json::Value::parse(R"({"duration":1e300})"), &abandoned);
  // Joined before the assertion, because a failing ASSERT returns at once and destroying a thread
  // that is still joinable terminates the program.
  walk.join();
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), kAbandonedText);
}

}  // namespace
}  // namespace gleanary::scrapper
