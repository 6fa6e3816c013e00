// The shared reading and writing rules, case by case, through the records that use them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "json/writer.h"
#include "records/canvas.h"
#include "records/chrome_status.h"
#include "records/projects.h"
#include "records/run_request.h"
#include "records/runs.h"

namespace gleanary::records {
namespace {

using json::Value;

// Folds a decoding result into one string, "ok" or the error text, so a table row can expect
// success or an exact failure wording in the same column. The decoded value is dropped; rows that
// check a value use the helpers below that print a field.
template <typename T>
std::string outcome(const Result<T>& r) {
  return r ? "ok" : r.error();
}

// A complete ProjectBlock in object form. Callers get a fresh copy and change one key, so an error
// can be traced to that key.
Value block_object() {
  return Value::parse(R"({"id":"b","project_id":"p","block_id":"k","block_type":"input","title":"T",
      "description":"","position_x":1.5,"position_y":2,"config":"{}","created_at":"c","updated_at":"u"})");
}

// The same fields in array form, where position stands in for the key, so the 11 values must
// follow the field order. A smaller n drops values from the end and a larger n appends "extra": n
// = 10 loses the final "u", n = 12 gains one surplus element.
Value block_array(std::size_t n) {
  Value a = Value::array({"b", "p", "k", "input", "T", "", 1.5, 2.0, "{}", "c", "u"});
  while (a.size() > n) a.erase(a.size() - 1);
  while (a.size() < n) a.push_back("extra");
  return a;
}

Value with_port(Value port) {
  return Value{{"proxy_type", "http"}, {"host", "h"}, {"port", std::move(port)}};
}

std::string port_outcome(Value port) {
  auto r = ProxyConfig::deserialize(with_port(std::move(port)));
  return r ? std::to_string(r->port) : r.error();
}

// connections_used is filled in so that blocks_used is the value under test and its error is the
// one returned.
std::string blocks_used(Value n) {
  auto r = RunMetadata::deserialize(Value{{"blocks_used", std::move(n)}, {"connections_used", 0}});
  return r ? std::to_string(r->blocks_used) : r.error();
}

// format_f64 gives the JSON spelling, so 3 shows as 3.0; std::to_string would give 3.000000.
std::string position_x(Value x) {
  Value block = block_object();
  block["position_x"] = std::move(x);
  auto r = ProjectBlock::deserialize(block);
  return r ? json::format_f64(r->position_x) : r.error();
}

std::string proxy_type(const char* json_text) {
  auto r = read_proxy_type(Value::parse(json_text));
  return r ? std::string(to_string(*r)) : r.error();
}

// This text is 93 characters long. One row appends a space and an x, which puts the x in column
// 95, so editing the text shifts that expected column.
const char* kInstallation =
    R"({"chrome_version":"1","chromedriver_version":"2","chromedriver_path":"/d","installed_at":"t"})";

// from_json_text starts from raw text, so its errors can carry a line and column, and repeated
// keys or trailing characters are still there to be found.
std::string installation(const std::string& text) { return outcome(ChromeDriverInstallation::from_json_text(text)); }

// Integer rows sit on both sides of a limit: 65535 fits u16 and 65536 does not, and 2^63 is one
// above the largest i64. An i64 refuses even the whole float 1.0, while an f64 accepts the integer
// 3.
TEST(EncodingRules, EdgeCaseTable) {
  ProjectBlock block;
  block.position_x = 120;
  Project project{"p", "n", std::nullopt, "bg", "draft", "c", "u", std::nullopt, std::nullopt};

  // The unknown key holds an array, so skipping it has to cover a nested value too.
  Value extra_key = block_object();
  extra_key["foo"] = Value::array({1, 2});
  // The block still has 11 keys after the swap, yet id is reported missing: keys match by exact
  // case, and Id is passed over as unknown.
  Value wrong_case = block_object();
  wrong_case.erase("id");
  wrong_case["Id"] = "b";
  Value null_text = Value::parse(R"({"id":"c","project_id":"p","from_block_id":"a","from_connector_id":"o",
      "to_block_id":"b","to_connector_id":"i","created_at":null})");

  const struct {
    const char* row;
    // The call is deferred until the loop runs it. Several lambdas capture the locals above by
    // reference, so those must be declared first and outlive the table.
    std::function<std::string()> actual;
    std::string expected;
  } cases[] = {
      {"position 120 written", [&] { return block.serialize().substr(block.serialize().find("\"position_x\"")); },
       R"("position_x":120.0,"position_y":0.0,"config":"","created_at":"","updated_at":""})"},
      {"f64 0.1 written", [] { return json::write(Value(0.1)); }, "0.1"},
      {"f64 NaN written", [] { return json::write(Value(std::nan(""))); }, "null"},
      {"f64 1e21 written", [] { return json::write(Value(1e21)); }, "1e21"},
      {"absent optional written as null", [&] { return project.serialize(); },
       R"({"id":"p","name":"n","description":null,"color":"bg","status":"draft","created_at":"c","updated_at":"u","template_id":null,"workspace_id":null})"},
      {"escapes written", [] { return json::write(Value("\t\"\xC3\xA9\x1F")); }, "\"\\t\\\"\xC3\xA9\\u001f\""},
      {"extra key skipped", [&] { return outcome(ProjectBlock::deserialize(extra_key)); }, "ok"},
      {"key Id is not id", [&] { return outcome(ProjectBlock::deserialize(wrong_case)); }, "missing field `id`"},
      {"i64 given 1.0", [] { return blocks_used(Value(1.0)); }, "invalid type: floating point `1.0`, expected i64"},
      {"i64 given 2^63", [] { return blocks_used(Value(9223372036854775808ULL)); },
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64 given -1", [] { return blocks_used(Value(-1)); }, "-1"},
      {"u16 given 65535", [] { return port_outcome(65535); }, "65535"},
      {"u16 given 65536", [] { return port_outcome(65536); }, "invalid value: integer `65536`, expected u16"},
      {"u16 given -1", [] { return port_outcome(-1); }, "invalid value: integer `-1`, expected u16"},
      {"f64 given 3", [] { return position_x(3); }, "3.0"},
      {"f64 given string 3", [] { return position_x("3"); }, "invalid type: string \"3\", expected f64"},
      {"required text given null", [&] { return outcome(ProjectConnection::deserialize(null_text)); },
       "invalid type: null, expected a string"},
      {"array form 10 elements", [] { return outcome(ProjectBlock::deserialize(block_array(10))); },
       "invalid length 10, expected struct ProjectBlock with 11 elements"},
      {"array form 11 elements", [] { return outcome(ProjectBlock::deserialize(block_array(11))); }, "ok"},
      {"array form 12 elements", [] { return outcome(ProjectBlock::deserialize(block_array(12))); },
       "invalid length 12, expected fewer elements in array"},
      {"array form 0 elements", [] { return outcome(ProjectBlock::deserialize(block_array(0))); },
       "invalid length 0, expected struct ProjectBlock with 11 elements"},
      {"enum one-member object, null", [] { return proxy_type(R"({"socks5":null})"); }, "socks5"},
      {"enum one-member object, 1", [] { return proxy_type(R"({"socks5":1})"); },
       "invalid type: integer `1`, expected unit"},
      {"enum empty object", [] { return proxy_type("{}"); }, "invalid value: map, expected map with a single key"},
      {"enum number 3", [] { return proxy_type("3"); }, "invalid type: integer `3`, expected string or map"},
      {"text with a key twice",
       [] { return installation(R"({"chrome_version":"1","chrome_version":"2"})"); },
       "duplicate field `chrome_version` at line 1 column 38"},
      {"argument with a key twice",
       [] {
         // Value::parse keeps the later of two equal keys, so deserialize sees a single name, "b".
         // The row before it reads raw text instead and reports the second chrome_version at
         // column 38, where that key's closing quote stands.
         auto r = CreateWorkspaceRequest::deserialize(Value::parse(R"({"name":"a","color":"c","name":"b"})"));
         return r ? r->name : r.error();
       },
       "b"},
      {"text followed by space and x", [] { return installation(std::string(kInstallation) + " x"); },
       "trailing characters at line 1 column 95"},
      {"text followed by spaces and line feed", [] { return installation(std::string(kInstallation) + "  \n"); },
       "ok"},
      {"installation array of 5 in text", [] { return installation(R"(["1","2","/d","t","5"])"); },
       "trailing characters at line 1 column 19"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.row;
}

}  // namespace
}  // namespace gleanary::records
