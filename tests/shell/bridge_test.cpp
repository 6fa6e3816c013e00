/*
 * Feeds JSON messages to the bridge as a page would and checks the answer text. A message has to
 * be well formed and carry the frame's key, and its caller has to be local; a name beginning with
 * "plugin:" then needs a permission and goes to run_plugin_command, while other names go to the
 * application's handler. Most tests use the fixture, whose send routes one message and returns the
 * answer. The tests without it give the bridge handlers that throw, or check the text that wraps
 * answers and events.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "shell/base/app_context.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/event_hub.h"
#include "shell/plugins/plugins.h"
#include "support/temp_home.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// Routes messages the way the web view's handler does, without a window.
class BridgeTest : public ::testing::Test {
 protected:
  // home_ is missing from this list but declared first, so it exists before
  // platform::user_folders() is asked. The two callbacks are the bridge's ways out: one for plugin
  // commands, one for the application's.
  BridgeTest()
      : context_(generate_app_context()),
        scope_(platform::user_folders()),
        services_{context_, scope_, events_, plugins_, resources_},
        bridge_(context_,
                [this](PluginCall call) { return run_plugin_command(services_, std::move(call)); },
                [this](std::string name, std::optional<json::Value> args,
                                  app::Reply reply) {
          // Returning false tells the bridge that there is no such command, and the bridge then
          // writes the "not found" answer itself.
          if (name != "echo") return false;
          reply(args ? args->dump() : std::string("null"));
          return true;
        }) {
    fs::create_directories(home_.path() / "Documents/sub");
  }

  Result<std::string> send(const std::string& message, bool local = true,
                           const std::string& label = "main") {
    // The callback writes to this local, so send works for commands that reply before route
    // returns. Left empty, it stands for no answer at all, which is not the same as an error
    // answer.
    std::optional<Result<std::string>> answer;
    bridge_.route(message, BridgeCaller{label, local, nullptr, nullptr, kFrameKey},
                  [&](Result<std::string> r) { answer = std::move(r); });
    EXPECT_TRUE(answer.has_value()) << message;
    return answer ? std::move(*answer) : Result<std::string>(make_error("no answer"));
  }

  // Given to the bridge as the caller's key and put in the message by call; the two have to be
  // equal for a command to get through.
  static constexpr const char* kFrameKey = "top-frame-key";

  static std::string call(const std::string& cmd, const json::Value& args) {
    return json::Value{{"cmd", cmd}, {"args", args}, {"key", kFrameKey}}.dump();
  }

  gleanary::testing::TempHome home_;
  AppContext context_;
  FsScope scope_;
  EventHub events_;
  std::set<Plugin> plugins_{Plugin::kOpener, Plugin::kDialog, Plugin::kFs};
  ResourceTable resources_;
  PluginServices services_;
  Bridge bridge_;
};

TEST_F(BridgeTest, ApplicationCommandsGoToTheHandlerUnchecked) {
  auto echoed = send(call("echo", {{"projectId", "p1"}, {"n", nullptr}}));
  ASSERT_TRUE(echoed.ok());
  // The keys come back in the order sent; sorted, n would stand before projectId. A null argument
  // is kept, not dropped.
  EXPECT_EQ(*echoed, R"({"projectId":"p1","n":null})");

  auto missing = send(call("no_such_command", json::Value::object()));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Command no_such_command not found");
}

TEST_F(BridgeTest, ShellCommandsPassThePermissionCheckFirst) {
  auto refused = send(call("plugin:window|set_size", json::Value::object()));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Command plugin:window|set_size not allowed by ACL");

  // The same command is granted to "main" below, so the window's label alone causes this refusal.
  auto other_window = send(call("plugin:app|name", json::Value::object()), true, "second");
  ASSERT_FALSE(other_window.ok());
  EXPECT_EQ(other_window.error(), "Command plugin:app|name not allowed by ACL");

  auto name = send(call("plugin:app|name", json::Value::object()));
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(*name, "\"Gleanary\"");
  auto version = send(call("plugin:app|version", json::Value::object()));
  EXPECT_EQ(version.value(), "\"1.0.4\"");
}

TEST_F(BridgeTest, PagesFromElsewhereReachNothing) {
  for (const char* cmd : {"plugin:event|listen", "echo"}) {
    // Key and label are right here, so not being local is enough to be refused, even for "echo",
    // which needs no permission.
    auto r = send(call(cmd, json::Value::object()), /*local=*/false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("Command ") + cmd + " not allowed by ACL");
  }
}

TEST_F(BridgeTest, MessagesWithoutTheTopFramesKeyReachNothing) {
  // The key must match in type, case and length: null, a number, capitals and a trailing blank are
  // refused alike.
  const std::vector<json::Value> keys = {nullptr, "", "TOP-FRAME-KEY", "top-frame-key ", 1};
  for (const char* cmd : {"plugin:app|name", "echo"}) {
    json::Value message = {{"cmd", cmd}, {"args", json::Value::object()}};
    auto unkeyed = send(message.dump());
    ASSERT_FALSE(unkeyed.ok());
    EXPECT_EQ(unkeyed.error(), std::string("Command ") + cmd + " not allowed by ACL");
    for (const auto& key : keys) {
      message["key"] = key;
      auto r = send(message.dump());
      ASSERT_FALSE(r.ok()) << key.dump();
      EXPECT_EQ(r.error(), std::string("Command ") + cmd + " not allowed by ACL");
    }
  }
}

TEST_F(BridgeTest, ListenAssignsIdsAndUnlistenForgets) {
  // This handler number is above 2147483647, so it would not fit a signed 32-bit integer.
  auto first = send(call("plugin:event|listen",
                         {{"event", "scrapper-progress"}, {"target", {{"kind", "Any"}}},
                          {"handler", 4000000000u}}));
  auto second = send(call("plugin:event|listen",
                          {{"event", "scrapper-progress"}, {"target", {{"kind", "Any"}}},
                           {"handler", 7}}));
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  // The same event and target still make two listeners, so one can be removed without the other.
  EXPECT_NE(*first, *second);

  auto gone = send(call("plugin:event|unlisten",
                        {{"event", "scrapper-progress"}, {"eventId", std::stoull(*first)}}));
  ASSERT_TRUE(gone.ok());
  EXPECT_EQ(*gone, "null");

  auto bad = send(call("plugin:event|listen", {{"event", "x"}}));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "command listen missing required key handler");
}

TEST_F(BridgeTest, FileWritesFollowTheScope) {
  const std::string allowed = (home_.path() / "Documents/a.txt").string();
  auto ok = send(call("plugin:fs|write_text_file", {{"path", allowed}, {"contents", "hi"}}));
  ASSERT_TRUE(ok.ok()) << ok.error();
  std::ifstream in(allowed);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "hi");

  // One folder further down. The folder exists, so the refusal comes from the scope, which covers
  // files directly in Documents but not below.
  const std::string deeper = (home_.path() / "Documents/sub/a.txt").string();
  auto refused = send(call("plugin:fs|write_text_file", {{"path", deeper}, {"contents", "x"}}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "forbidden path: " + deeper);
  EXPECT_FALSE(fs::exists(deeper));
}

TEST_F(BridgeTest, RemovingOrMovingALinkLeavesWhatItPointsAt) {
  const fs::path doc = home_.path() / "Documents";
  fs::create_directories(home_.path() / "Desktop");
  const fs::path target = home_.path() / "Desktop/target.txt";
  std::ofstream(target) << "keep";
  // The links lead to a file in another folder, so acting on the target instead of the link would
  // show there.
  fs::create_symlink(target, doc / "a.lnk");
  fs::create_symlink(target, doc / "b.lnk");

  auto moved = send(call("plugin:fs|rename", {{"oldPath", (doc / "a.lnk").string()},
                                              {"newPath", (doc / "c.lnk").string()}}));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(fs::is_symlink(doc / "c.lnk"));
  auto removed = send(call("plugin:fs|remove", {{"path", (doc / "b.lnk").string()}}));
  ASSERT_TRUE(removed.ok()) << removed.error();
  // symlink_status looks at the name itself. A plain exists would follow the link, and would also
  // be false if the target had been deleted and the link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(doc / "b.lnk")));
  ASSERT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(doc / "c.lnk"));
}

TEST_F(BridgeTest, OpenerRefusesAddressesOutsideItsScope) {
  auto r = send(call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}));
  ASSERT_FALSE(r.ok());
  // The text differs from the permission error: open_url itself is granted, and it is the address
  // that is refused.
  EXPECT_EQ(r.error(), "forbidden url: file:///etc/passwd");
}

TEST_F(BridgeTest, GrantedCommandsReachTheirPluginWhichChecksTheArguments) {
  auto r = send(call("plugin:menu|new", json::Value::object()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "command new missing required key kind");
}

// The faults reported from the page: options of the wrong type were read as if absent, or
// ended the program; a nested reader named no command.
TEST_F(BridgeTest, ArgumentsOfTheWrongTypeAreRefusedByName) {
  const fs::path doc = home_.path() / "Documents";
  // The answer names the innermost key, so options.directory is reported as `directory`, and gives
  // the command without its plugin prefix. A null directory counts as absent and gets the
  // missing-key text instead of a type error.
  const struct {
    const char* command;
    json::Value args;
    std::string expected;
  } cases[] = {
      {"plugin:dialog|open", {{"options", {{"directory", 1}}}},
       "invalid args `directory` for command `open`: invalid type: expected a boolean"},
      {"plugin:dialog|open", {{"options", {{"multiple", "yes"}}}},
       "invalid args `multiple` for command `open`: invalid type: expected a boolean"},
      {"plugin:dialog|open",
       json::Value::parse(R"({"options": {"filters": [{"name": "J", "extensions": [1]}]}})"),
       "invalid args `extensions` for command `open`: invalid type: expected a sequence of "
       "strings"},
      {"plugin:dialog|save", {{"options", {{"defaultPath", 7}}}},
       "invalid args `defaultPath` for command `save`: invalid type: expected a string"},
      {"plugin:dialog|save", {{"options", "x"}},
       "invalid args `options` for command `save`: invalid type: expected an object"},
      {"plugin:dialog|ask", {{"message", "m"}, {"okLabel", false}},
       "invalid args `okLabel` for command `ask`: invalid type: expected a string"},
      {"plugin:tray|new", {{"options", {{"id", 5}}}},
       "invalid args `id` for command `new`: invalid type: expected a string"},
      {"plugin:fs|mkdir", {{"path", (doc / "made").string()}, {"options", {{"recursive", "yes"}}}},
       "invalid args `recursive` for command `mkdir`: invalid type: expected a boolean"},
      {"plugin:fs|write_text_file",
       {{"path", (doc / "w.txt").string()}, {"contents", "c"}, {"options", 1}},
       "invalid args `options` for command `write_text_file`: invalid type: expected an object"},
      {"plugin:path|basename", {{"path", "/a/b.txt"}, {"ext", 5}},
       "invalid args `ext` for command `basename`: invalid type: expected a string"},
      {"plugin:path|resolve_directory", {{"directory", true}},
       "invalid args `directory` for command `resolve_directory`: invalid type: expected a base "
       "directory code or name"},
      {"plugin:path|resolve_directory", {{"directory", nullptr}},
       "command resolve_directory missing required key directory"},
      {"plugin:event|listen", {{"event", "e"}, {"target", "Any"}, {"handler", 1}},
       "invalid args `target` for command `listen`: invalid type: expected an object"},
      {"plugin:event|emit_to", {{"event", "e"}, {"target", {{"label", 1}}}},
       "invalid args `label` for command `emit_to`: invalid type: expected a string"},
      {"plugin:window|title", {{"label", 1}},
       "invalid args `label` for command `title`: invalid type: expected a string"},
      {"plugin:webview|webview_size", {{"label", json::Value::array()}},
       "invalid args `label` for command `webview_size`: invalid type: expected a string"},
  };
  for (const auto& c : cases) {
    auto r = send(call(c.command, c.args));
    // The streamed *r is evaluated only if the check fails, which is when r holds an answer.
    ASSERT_FALSE(r.ok()) << c.command << " " << c.args.dump() << " answered " << *r;
    EXPECT_EQ(r.error(), c.expected) << c.command << " " << c.args.dump();
  }
  // Refused before anything was made.
  EXPECT_FALSE(fs::exists(doc / "made"));
  EXPECT_FALSE(fs::exists(doc / "w.txt"));
}

// Nothing catches on the window's main loop: what a command throws is its error answer, and a
// command that answered before it threw is not answered twice.
TEST(BridgeFailures, AnExceptionIsTheErrorAnswerGivenOnce) {
  const AppContext context = generate_app_context();
  Bridge bridge(
      context,
      [](PluginCall call) -> bool {
        if (call.name == "plugin:app|name") call.reply(std::string("\"answered\""));
        throw std::runtime_error("thrown by " + call.name);
      },
      [](std::string, std::optional<json::Value>, app::Reply) -> bool { throw std::bad_alloc(); });
  auto answers_to = [&](const std::string& cmd) {
    // Collected in a list, so that a second answer would be counted rather than replace the first.
    std::vector<Result<std::string>> answers;
    bridge.route(json::Value{{"cmd", cmd}, {"args", json::Value::object()}, {"key", "k"}}.dump(),
                 BridgeCaller{"main", true, nullptr, nullptr, "k"},
                 [&](Result<std::string> r) { answers.push_back(std::move(r)); });
    return answers;
  };
  auto thrown = answers_to("plugin:app|version");
  ASSERT_EQ(thrown.size(), 1u);
  ASSERT_FALSE(thrown[0].ok());
  EXPECT_EQ(thrown[0].error(), "thrown by plugin:app|version");

  auto answered = answers_to("plugin:app|name");
  ASSERT_EQ(answered.size(), 1u);
  ASSERT_TRUE(answered[0].ok());
  EXPECT_EQ(*answered[0], "\"answered\"");

  auto app_command = answers_to("get_all_projects");
  ASSERT_EQ(app_command.size(), 1u);
  ASSERT_FALSE(app_command[0].ok());
  // The text is the exception's what(), which the standard leaves to the library; libstdc++ and
  // libc++ give this one.
  EXPECT_EQ(app_command[0].error(), "std::bad_alloc");
}

TEST_F(BridgeTest, MalformedMessagesAreAnsweredWithAnError) {
  // The objects carry the frame key and name a granted command where they name one, so
  // nothing but their shape can refuse them: not the key or permission check.
  const std::string key = R"("key":"top-frame-key")";
  // In turn: no text, no JSON, no object, no cmd, a cmd that is not a string, and an object
  // without its closing brace.
  for (const std::string& message :
       {std::string(""), std::string("not json"), std::string("[]"),
        "{" + key + R"(,"args":{}})", "{" + key + R"(,"cmd":3,"args":{}})",
        "{" + key + R"(,"cmd":"plugin:app|name","args":{})"}) {
    auto r = send(message);
    ASSERT_FALSE(r.ok()) << message;
    EXPECT_EQ(r.error(), "invalid bridge message") << message;
  }
  // The last message again with its brace closed: it passes, so the brace alone made the
  // difference.
  auto whole = send("{" + key + R"(,"cmd":"plugin:app|name","args":{}})");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(*whole, "\"Gleanary\"");
}

// Shell commands read their arguments straight from the message: one nested past the limit
// is refused by key before any plugin sees it.
TEST_F(BridgeTest, ShellCommandArgumentsNestedTooDeepAreRefused) {
  // A payload of 100,000 nested arrays; a reader that recursed for each level without a limit
  // could run out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto r = send(R"({"cmd":"plugin:event|emit","key":")" + std::string(kFrameKey) +
                R"(","args":{"event":"e","payload":)" + deep + "}}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid args `payload` for command `plugin:event|emit`: recursion limit exceeded");
  // The bridge still answers the next message after the refusal.
  EXPECT_EQ(send(call("echo", {{"n", 1}})).value(), R"({"n":1})");
}

TEST(BridgeEnvelope, CarriesTheAnswerOrThePlainErrorText) {
  // The answer is already JSON and goes in as it is, while error text becomes a JSON string with
  // its quotes escaped.
  EXPECT_EQ(Bridge::envelope(std::string(R"({"a":[1,2]})")), R"({"value":{"a":[1,2]}})");
  // Bytes travel as base64, since they need not be valid UTF-8: 68 69 FF becomes aGn/.
  EXPECT_EQ(Bridge::bytes_envelope(std::string("hi\xff", 3)), R"({"bytes":"aGn/"})");
  // The length is given because a plain literal would end at the zero byte. Two bytes leave one
  // "=" of padding.
  EXPECT_EQ(Bridge::bytes_envelope(std::string("\0\1", 2)), R"({"bytes":"AAE="})");
  EXPECT_EQ(Bridge::bytes_envelope(""), R"({"bytes":""})");
  EXPECT_EQ(Bridge::envelope(make_error("Command \"x\" not found")),
            R"({"error":"Command \"x\" not found"})");
}

TEST(EventDelivery, ScriptCarriesNameIdsAndPayload) {
  // The payload is JSON and goes in as a script expression, not as a quoted string.
  EXPECT_EQ(EventHub::delivery_script("scrapper-progress", 3, 42, R"({"step":1})"),
            "window.__GLEANARY_EVENT_PLUGIN_INTERNALS__.deliverEvent(\"scrapper-progress\",3,42,"
            "{\"step\":1});");
  // A name cannot break out of its string.
  EXPECT_EQ(EventHub::delivery_script("a\");x(\"\u2028", 1, 1, "null"),
            "window.__GLEANARY_EVENT_PLUGIN_INTERNALS__.deliverEvent(\"a\\\");x(\\\"\\u2028\",1,"
            "1,null);");
}

}  // namespace
}  // namespace gleanary::shell
