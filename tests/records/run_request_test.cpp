/*
 * Feeds JSON text through the scrapper request decoder and compares a one-line description of the
 * result, or the exact error. Small builders nest: proxy text goes into the browser members, and
 * those go into a request that is parsed and decoded, so an error from the innermost level must
 * come out unchanged at the top. The answer records are then checked the other way, from filled
 * structs to JSON text.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "records/run_request.h"

namespace gleanary::records {
namespace {

using json::Value;

// Optional parts appear only when present, except id, session and browser, which print "-" when
// absent. That keeps a timeout of 0 distinct from no timeout. Parameters are shown by count; their
// values have a test of their own.
std::string describe(const ScrapperRequest& r) {
  std::string out = std::to_string(r.commands.size()) + " commands";
  for (const auto& c : r.commands)
    out += " [" + c.command_name + " " + std::to_string(c.parameters.size()) + " params id=" + c.id.value_or("-") + "]";
  out += " session=" + r.session_id.value_or("-");
  // Returns before the dereference below, which needs a browser config to be there.
  if (!r.browser_config) return out + " browser=-";
  const auto& b = *r.browser_config;
  out += std::string(" headless=") + (b.headless ? "true" : "false");
  if (b.window_size) out += " size=" + std::to_string(b.window_size->first) + "x" + std::to_string(b.window_size->second);
  if (b.timeout) out += " timeout=" + std::to_string(*b.timeout);
  if (b.proxy) out += " proxy=" + std::string(to_string(b.proxy->proxy_type)) + ":" + std::to_string(b.proxy->port);
  return out;
}

std::string request(const std::string& text) {
  auto r = ScrapperRequest::deserialize(Value::parse(text));
  return r ? describe(*r) : r.error();
}

// The members are spliced in as raw JSON between the braces, and the command list is empty so that
// the browser config is the part under test.
std::string browser(const std::string& members) {
  return request(R"({"commands":[],"browser_config":{)" + members + "}}");
}

// Both arguments are raw JSON, so a caller supplies the quotes itself: "http" has to arrive
// quoted, an object can stand in its place, and a quoted port tests text where a number belongs.
std::string proxy(const std::string& type, const std::string& port = "8080") {
  return browser(R"("headless":true,"proxy":{"proxy_type":)" + type + R"(,"host":"h","port":)" + port + "}");
}

TEST(ScrapperRequest, EdgeCaseTable) {
  const struct {
    // Holds a finished string, so the requests are decoded while the table is being built, before
    // the loop compares them.
    std::string actual;
    std::string expected;
  } cases[] = {
      {request(R"({"commands":[]})"), "0 commands session=- browser=-"},
      {request(R"({"session_id":"s"})"), "missing field `commands`"},
      {request(R"({"commands":null})"), "invalid type: null, expected a sequence"},
      {request(R"({"commands":[{"command_name":"click","parameters":null}]})"),
       "invalid type: null, expected a map"},
      {request(R"({"commands":[{"command_name":"click","parameters":{}}]})"),
       "1 commands [click 0 params id=-] session=- browser=-"},
      {request(R"({"commands":[{"command_name":"click","parameters":{"a":1,"__block_id":"b"},"id":"c1","x":2}]})"),
       "1 commands [click 2 params id=c1] session=- browser=-"},
      {request(R"({"commands":[5]})"), "invalid type: integer `5`, expected struct CommandExecution"},
      {request(R"({"commands":[],"browser_config":"x"})"), "invalid type: string \"x\", expected struct BrowserConfig"},
      {browser(R"("window_size":[1920,1080])"), "missing field `headless`"},
      {browser(R"("headless":null)"), "invalid type: null, expected a boolean"},
      {browser(R"("headless":false,"window_size":[1920])"), "invalid length 1, expected a tuple of size 2"},
      {browser(R"("headless":false,"window_size":[])"), "invalid length 0, expected a tuple of size 2"},
      {browser(R"("headless":false,"window_size":[1,2,3])"), "invalid length 3, expected fewer elements in array"},
      {browser(R"("headless":false,"window_size":[1920.0,1080])"),
       "invalid type: floating point `1920.0`, expected u32"},
      {browser(R"("headless":false,"window_size":[0,4294967295])"),
       "0 commands session=- headless=false size=0x4294967295"},
      {browser(R"("headless":false,"window_size":[0,4294967296])"),
       "invalid value: integer `4294967296`, expected u32"},
      {browser(R"("headless":false,"window_size":"1920x1080")"),
       "invalid type: string \"1920x1080\", expected a tuple of size 2"},
      {browser(R"("headless":true,"timeout":0)"), "0 commands session=- headless=true timeout=0"},
      {browser(R"("headless":true,"timeout":-1)"), "invalid value: integer `-1`, expected u64"},
      {browser(R"("headless":true,"timeout":1.5)"), "invalid type: floating point `1.5`, expected u64"},
      {proxy(R"("http")", "65535"), "0 commands session=- headless=true proxy=http:65535"},
      {proxy(R"("http")", "65536"), "invalid value: integer `65536`, expected u16"},
      {proxy(R"("http")", R"("8080")"), "invalid type: string \"8080\", expected u16"},
      {proxy(R"("HTTP")"), "unknown variant `HTTP`, expected one of `http`, `https`, `socks4`, `socks5`"},
      {proxy(R"({"socks5":null})"), "0 commands session=- headless=true proxy=socks5:8080"},
      {proxy(R"({"socks5":1})"), "invalid type: integer `1`, expected unit"},
      {proxy(R"({})"), "invalid value: map, expected map with a single key"},
      {proxy(R"({"http":null,"https":null})"), "invalid value: map, expected map with a single key"},
      {proxy(R"(true)"), "invalid type: boolean `true`, expected string or map"},
      {request(R"([[["navigate",{},null]],null,null])"), "1 commands [navigate 0 params id=-] session=- browser=-"},
      {request(R"([[["navigate",{}]],null,null])"),
       "invalid length 2, expected struct CommandExecution with 3 elements"},
      {request(R"([[],"s",[false,null,null,null,null]])"), "0 commands session=s headless=false"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Parameters have no fixed type, so what was sent must survive: 5 and 5.0 stay different, the sign
// is kept, and the nested object keeps z before a.
TEST(ScrapperRequest, ParametersKeepValueKinds) {
  auto r = ScrapperRequest::deserialize(Value::parse(
      R"({"commands":[{"command_name":"wait","parameters":{"n":5,"f":5.0,"neg":-1,"o":{"z":1,"a":2}}}]})"));
  ASSERT_TRUE(r) << r.error();
  const auto& p = r->commands[0].parameters;
  EXPECT_EQ(json::write(p.at("n")), "5");
  EXPECT_EQ(json::write(p.at("f")), "5.0");
  EXPECT_EQ(json::write(p.at("neg")), "-1");
  EXPECT_EQ(json::write(p.at("o")), R"({"z":1,"a":2})");
}

// Absent options are written as null, so a reader finds the same keys in each answer whatever was
// set.
TEST(ScrapperAnswers, EveryKeyWritten) {
  ScrapperResponse none{false, "Cancelled", std::nullopt, std::nullopt};
  EXPECT_EQ(none.serialize(), R"({"success":false,"message":"Cancelled","data":null,"session_id":null})");
  // The data is carried through as a JSON value: 1.0 keeps its fraction and b stays ahead of a.
  ScrapperResponse data{true, "ok", Value::parse(R"({"b":[1.0,2],"a":"x"})"), "s1"};
  EXPECT_EQ(data.serialize(), R"({"success":true,"message":"ok","data":{"b":[1.0,2],"a":"x"},"session_id":"s1"})");

  // Starts from a default record and fills seven fields. The five left alone, message and the four
  // loop fields, must come out as null.
  ScrapperProgress progress;
  progress.session_id = "s1";
  progress.block_id = "b1";
  progress.command_name = "click";
  progress.status = "running";
  progress.progress = 50;
  progress.executed_commands = 1;
  progress.total_commands = 2;
  EXPECT_EQ(progress.serialize(),
            R"({"session_id":"s1","block_id":"b1","command_name":"click","status":"running","progress":50,)"
            R"("executed_commands":1,"total_commands":2,"message":null,"loop_start_block_id":null,)"
            R"("loop_index":null,"loop_total":null,"loop_value":null})");
  // Index 0 is the first pass of a loop and has to be written as 0, not mistaken for an absent
  // value.
  progress.loop_index = 0;
  progress.loop_total = 3;
  progress.loop_value = "https://a/\"q\"";
  // The closing brace in the searched text pins these three as the last keys. Quotes inside the
  // value are escaped and slashes are left as they are.
  EXPECT_NE(progress.serialize().find(R"("loop_index":0,"loop_total":3,"loop_value":"https://a/\"q\""})"),
            std::string::npos);
}

}  // namespace
}  // namespace gleanary::records
