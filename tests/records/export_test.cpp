/*
 * Decodes project export documents and import requests, then compares the written JSON or the
 * exact error text. One valid document is the base: the decoding table changes a single spot in it
 * through a dotted path, wraps it in a request and decodes that, so an error comes from the
 * changed spot. The round trip and the request-level cases use the document as it is.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/export.h"

namespace gleanary::records {
namespace {

using json::Value;

// Deliberately uneven input: project.id and the block's created_at are unknown keys to be skipped,
// position_x is an integer where a float is stored, and the connection is in array form. The
// config keys are out of alphabetical order so that sorting them would show.
Value document() {
  return Value::parse(R"({
    "version":"1.0.0","exported_at":"2024-01-01T00:00:00+00:00",
    "project":{"name":"Shop","description":null,"color":"bg-red-500","template_id":null,"id":"skipped"},
    "blocks":[{"block_id":"b1","block_type":"input","title":"T","description":"","position_x":120,
               "position_y":0.5,"config":{"z":{"b":1,"a":[true,null]},"a":"x"},"created_at":"skipped"}],
    "connections":[["b1","out","b2","in"]]})");
}

std::string import_outcome(const Value& request) {
  auto r = ImportProjectRequest::deserialize(request);
  return r ? "ok" : r.error();
}

// Builds a request whose document differs from the base at one dotted path. An absent marker
// removes the key there; other values, null included, replace it.
Value request_with(const char* path, Value value) {
  Value doc = document();
  Value* target = &doc;
  std::string p = path;
  // Walks down to the parent of the last name. For blocks.0.position_x the target becomes blocks,
  // then its element 0, and p ends as position_x. The text "0" is the one part treated as an array
  // index; other parts are taken as object keys.
  for (std::size_t dot; (dot = p.find('.')) != std::string::npos; p = p.substr(dot + 1)) {
    const std::string part = p.substr(0, dot);
    target = part == "0" ? &(*target)[0] : &(*target)[part];
  }
  if (value.is_discarded()) target->erase(p);
  else (*target)[p] = std::move(value);
  return Value{{"project_export", doc}};
}

// Null is itself a tested value, so a discarded Value serves as the marker for a removed key.
const Value kAbsent = Value(Value::value_t::discarded);

// A null new_project_name and a missing workspace_id both end up empty. In the written text 120
// has become 120.0 and the array-form connection has become an object with named keys.
TEST(ProjectExportJson, RoundTripKeepsConfigAsValue) {
  auto r = ImportProjectRequest::deserialize(Value{{"project_export", document()}, {"new_project_name", nullptr}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->new_project_name);
  EXPECT_FALSE(r->workspace_id);
  EXPECT_EQ(r->project_export.serialize(),
            R"({"version":"1.0.0","exported_at":"2024-01-01T00:00:00+00:00",)"
            R"("project":{"name":"Shop","description":null,"color":"bg-red-500","template_id":null},)"
            R"("blocks":[{"block_id":"b1","block_type":"input","title":"T","description":"","position_x":120.0,)"
            R"("position_y":0.5,"config":{"z":{"b":1,"a":[true,null]},"a":"x"}}],)"
            R"("connections":[{"from_block_id":"b1","from_connector_id":"out","to_block_id":"b2","to_connector_id":"in"}]})");
}

TEST(ProjectExportJson, EmptyProjectWritten) {
  ProjectExport e{"1.0.0", "t", {"n", std::nullopt, "c", std::nullopt}, {}, {}};
  EXPECT_EQ(e.serialize(),
            R"({"version":"1.0.0","exported_at":"t","project":{"name":"n","description":null,"color":"c",)"
            R"("template_id":null},"blocks":[],"connections":[]})");
}

// Presence and null are separate questions here: config may be null but not missing, and a block's
// description must be text while the project's may be null. The version rows show that "2.0" and
// an empty text are accepted, so decoding puts no condition on its content.
TEST(ProjectExportJson, DecodingCases) {
  const struct {
    const char* path;
    Value value;
    std::string expected;
  } cases[] = {
      {"version", "2.0", "ok"},
      {"version", "", "ok"},
      {"version", kAbsent, "missing field `version`"},
      {"version", nullptr, "invalid type: null, expected a string"},
      {"blocks.0.position_x", "120", "invalid type: string \"120\", expected f64"},
      {"blocks.0.config", nullptr, "ok"},
      {"blocks.0.config", kAbsent, "missing field `config`"},
      {"blocks.0.description", nullptr, "invalid type: null, expected a string"},
      {"project.description", nullptr, "ok"},
      {"project.name", kAbsent, "missing field `name`"},
      {"project", "x", "invalid type: string \"x\", expected struct ProjectExportData"},
      {"blocks", Value::object(), "invalid type: map, expected a sequence"},
      {"blocks", Value::array(), "ok"},
      {"blocks", Value::array({1}), "invalid type: integer `1`, expected struct BlockExportData"},
      {"connections", Value::array({Value::array({"a", "b", "c"})}),
       "invalid length 3, expected struct ConnectionExportData with 4 elements"},
      {"connections", nullptr, "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(import_outcome(request_with(c.path, c.value)), c.expected) << c.path;
}

// In array form the three positions must be filled, with null for an unused option; in object form
// the two options may be left out.
TEST(ImportProjectRequest, RequestLevelCases) {
  const struct {
    Value request;
    std::string expected;
  } cases[] = {
      {Value::object(), "missing field `project_export`"},
      {Value{{"project_export", nullptr}}, "invalid type: null, expected struct ProjectExport"},
      {Value{{"project_export", document()}, {"workspace_id", 3}}, "invalid type: integer `3`, expected a string"},
      {Value::array({document(), "", nullptr}), "ok"},
      {Value::array({document()}), "invalid length 1, expected struct ImportProjectRequest with 3 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(import_outcome(c.request), c.expected) << c.request.dump();
  auto named = ImportProjectRequest::deserialize(Value::array({document(), "", "w1"}));
  ASSERT_TRUE(named);
  // The fallback "none" tells an empty name from an absent one: "" in the request stays a present,
  // empty text.
  EXPECT_EQ(named->new_project_name.value_or("none"), "");
  EXPECT_EQ(named->workspace_id.value_or("none"), "w1");
}

}  // namespace
}  // namespace gleanary::records
