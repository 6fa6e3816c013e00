/*
 * Checks project and workspace data in both directions: requests decoded from JSON, and records
 * read from SQLite rows or written as JSON. Decoders return a value or an error, and most checks
 * flatten the two into one string so that tables can hold exact texts. Rows come from SELECT
 * statements made of literals, so the SQL itself sets the type of a cell and the order of the
 * columns.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/projects.h"
#include "sqlite_row.h"

namespace gleanary::records {
namespace {

using json::Value;
using testing::SqliteRow;

// The shared tail of the unknown-variant message. Its order is part of the expected text, so
// reordering the variants in the message breaks these cases.
constexpr const char* kStatusList = "expected one of `draft`, `active`, `completed`, `archived`";

// Matching is exact: a capital letter, a trailing space or an empty text gives an unknown variant,
// and the message quotes the input unchanged between backticks.
TEST(ProjectStatusText, ExactTextsOnly) {
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"draft", "draft"},
      {"active", "active"},
      {"completed", "completed"},
      {"archived", "archived"},
      {"Active", std::string("unknown variant `Active`, ") + kStatusList},
      {"draft ", std::string("unknown variant `draft `, ") + kStatusList},
      {"", std::string("unknown variant ``, ") + kStatusList},
  };
  for (const auto& c : cases) {
    auto r = project_status_from_text(c.text);
    EXPECT_EQ(r ? std::string(to_string(*r)) : r.error(), c.expected) << c.text;
  }
}

// Reduces a request to its status. An error and a missing status give different strings, so a
// rejected value cannot pass for an unset one.
std::string update_status(const char* request) {
  auto r = UpdateProjectRequest::deserialize(Value::parse(request));
  if (!r) return r.error();
  return r->status ? std::string(to_string(*r->status)) : "absent";
}

// A status may be plain text or an object with a single member named after the variant and holding
// null. The object form checks both halves: an unknown name fails as a variant, and a value other
// than null fails as a unit. In the array form the status is the fourth of five elements.
TEST(UpdateProjectRequest, StatusInEitherEnumForm) {
  const struct {
    const char* request;
    std::string expected;
  } cases[] = {
      {R"({})", "absent"},
      {R"({"status":null})", "absent"},
      {R"({"status":"active"})", "active"},
      {R"({"status":"Active"})", std::string("unknown variant `Active`, ") + kStatusList},
      {R"({"status":{"archived":null}})", "archived"},
      {R"({"status":{"archived":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"status":{"Archived":null}})", std::string("unknown variant `Archived`, ") + kStatusList},
      {R"({"status":2})", "invalid type: integer `2`, expected string or map"},
      {R"({"status":{}})", "invalid value: map, expected map with a single key"},
      {R"({"status":{"draft":null,"active":null}})", "invalid value: map, expected map with a single key"},
      {R"([null,null,null,"completed",null])", "completed"},
      {R"([null,null,null,"completed"])", "invalid length 4, expected struct UpdateProjectRequest with 5 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct UpdateProjectRequest"},
  };
  for (const auto& c : cases) EXPECT_EQ(update_status(c.request), c.expected) << c.request;
}

// An update with no keys decodes with its five fields empty. A null workspace_id gives the same
// empty field as a missing one, so code that receives the request cannot tell the two apart.
TEST(UpdateProjectRequest, EmptyObjectChangesNothing) {
  auto r = UpdateProjectRequest::deserialize(Value::object());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->name || r->description || r->color || r->status || r->workspace_id);
  auto w = UpdateProjectRequest::deserialize(Value::parse(R"({"workspace_id":null})"));
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->workspace_id);
}

// The key workspaceId is unknown and skipped, so that request reads as standalone instead of
// failing. The array form is stricter than the object form: {} is accepted, but [] fails because
// the single element has to be there, even if null.
TEST(MoveProjectRequest, NullAbsentOrCamelCaseMeansStandalone) {
  const struct {
    const char* request;
    std::string expected;
  } cases[] = {
      {R"({"workspace_id":"w1"})", "w1"},
      {R"({"workspace_id":null})", "standalone"},
      {R"({})", "standalone"},
      {R"({"workspaceId":"w1"})", "standalone"},
      {R"(["w1"])", "w1"},
      {R"([])", "invalid length 0, expected struct MoveProjectRequest with 1 element"},
      {R"(["a","b"])", "invalid length 2, expected fewer elements in array"},
      {R"({"workspace_id":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = MoveProjectRequest::deserialize(Value::parse(c.request));
    EXPECT_EQ(r ? r->workspace_id.value_or("standalone") : r.error(), c.expected) << c.request;
  }
}

// Decoded fields are joined with a bar and "-" marks an absent option, so one string shows where
// each value landed. With both required keys missing, name is reported, as it comes first in field
// order.
TEST(CreateRequests, RequiredFieldsAndArrayForm) {
  const struct {
    const char* request;
    std::string expected;
  } project_cases[] = {
      {R"({"name":"a","color":"bg-red-500"})", "a|bg-red-500|-|-|-"},
      {R"({"name":"a","color":"c","description":"d","template_id":"t","workspace_id":"w"})", "a|c|d|t|w"},
      {R"({"name":"a"})", "missing field `color`"},
      {R"({})", "missing field `name`"},
      {R"({"name":null,"color":"c"})", "invalid type: null, expected a string"},
      {R"({"color":5,"name":"a"})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : project_cases) {
    auto r = CreateProjectRequest::deserialize(Value::parse(c.request));
    EXPECT_EQ(r ? r->name + "|" + r->color + "|" + r->description.value_or("-") + "|" + r->template_id.value_or("-") +
                      "|" + r->workspace_id.value_or("-")
                : r.error(),
              c.expected)
        << c.request;
  }
  // The array order is name, description, color, while the printed order is name, color,
  // description. So ["w",null,"bg-blue-500"] prints as w|bg-blue-500|-, and leaving out the null
  // makes the array too short instead of shifting color into its place.
  const struct {
    const char* request;
    std::string expected;
  } workspace_cases[] = {
      {R"(["w",null,"bg-blue-500"])", "w|bg-blue-500|-"},
      {R"(["w","bg-blue-500"])", "invalid length 2, expected struct CreateWorkspaceRequest with 3 elements"},
      {R"({"name":"w","description":"d","color":"c"})", "w|c|d"},
  };
  for (const auto& c : workspace_cases) {
    auto r = CreateWorkspaceRequest::deserialize(Value::parse(c.request));
    EXPECT_EQ(r ? r->name + "|" + r->color + "|" + r->description.value_or("-") : r.error(), c.expected)
        << c.request;
  }
  auto update = UpdateWorkspaceRequest::deserialize(Value::parse(R"({"color":"c"})"));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->color.value_or(""), "c");
  EXPECT_FALSE(update->name);
}

// Comparing the whole text fixes the key order and shows that empty options are written as null,
// not left out.
TEST(ProjectJson, AllNineKeysInOrder) {
  Project p{"id1", "Name", std::nullopt, "bg-blue-500", "draft", "t1", "t2", std::nullopt, std::nullopt};
  EXPECT_EQ(p.serialize(),
            R"({"id":"id1","name":"Name","description":null,"color":"bg-blue-500","status":"draft",)"
            R"("created_at":"t1","updated_at":"t2","template_id":null,"workspace_id":null})");
  Workspace w{"w", "W", "d", "c", "t1", "t2"};
  EXPECT_EQ(w.serialize(),
            R"({"id":"w","name":"W","description":"d","color":"c","created_at":"t1","updated_at":"t2"})");
}

// A NULL cell is read by the kind of field: the required name becomes an empty text, while the
// optional description stays absent and is written as null. This differs from JSON decoding, where
// null for a required text is an error.
TEST(ProjectRow, NullCellsAndColumnOrder) {
  // Columns in another order than the table's: found by name.
  SqliteRow row(
      "SELECT 'w9' AS workspace_id, 'p1' AS id, NULL AS name, NULL AS description, 'bg' AS color, "
      "'active' AS status, 't1' AS created_at, 't2' AS updated_at, 'tpl' AS template_id");
  auto p = Project::from_row(row.get());
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->serialize(),
            R"({"id":"p1","name":"","description":null,"color":"bg","status":"active",)"
            R"("created_at":"t1","updated_at":"t2","template_id":"tpl","workspace_id":"w9"})");
}

// Numbers and blobs are not converted to text. The casts yield TEXT cells with broken UTF-8: in 61
// FF the byte after "a" can start no sequence, hence one invalid byte at index 1; in 61 E2 82 the
// E2 opens a three-byte sequence that ends one byte short, hence incomplete from index 1.
TEST(ProjectRow, FailureTexts) {
  // Completes the required columns so that a case fails on the cell it changes. The missing-column
  // case leaves it off and spells out created_at itself.
  const char* kRest = ", 't1' AS created_at, 't2' AS updated_at";
  const struct {
    std::string select;
    std::string expected;
  } cases[] = {
      {std::string("SELECT 'w' AS id, 'n' AS name, NULL AS description, 5 AS color") + kRest,
       "error occurred while decoding column \"color\": mismatched types; field type `text` is not compatible "
       "with SQL type `INTEGER`"},
      {std::string("SELECT 'w' AS id, 'n' AS name, 1.5 AS description, 'c' AS color") + kRest,
       "error occurred while decoding column \"description\": mismatched types; field type `text` is not "
       "compatible with SQL type `REAL`"},
      {std::string("SELECT 'w' AS id, X'00' AS name, NULL AS description, 'c' AS color") + kRest,
       "error occurred while decoding column \"name\": mismatched types; field type `text` is not compatible "
       "with SQL type `BLOB`"},
      {std::string("SELECT 'w' AS id, CAST(X'61FF' AS TEXT) AS name, NULL AS description, 'c' AS color") + kRest,
       "error occurred while decoding column \"name\": invalid utf-8 sequence of 1 bytes from index 1"},
      {std::string("SELECT 'w' AS id, CAST(X'61E282' AS TEXT) AS name, NULL AS description, 'c' AS color") + kRest,
       "error occurred while decoding column \"name\": incomplete utf-8 byte sequence from index 1"},
      {"SELECT 'w' AS id, 'n' AS name, NULL AS description, 'c' AS color, 't1' AS created_at",
       "no column found for name: updated_at"},
      // The first failing field in field order is the one reported.
      {std::string("SELECT 5 AS id, 5 AS name, NULL AS description, 'c' AS color") + kRest,
       "error occurred while decoding column \"id\": mismatched types; field type `text` is not compatible with "
       "SQL type `INTEGER`"},
  };
  for (const auto& c : cases) {
    SqliteRow row(c.select);
    auto w = Workspace::from_row(row.get());
    EXPECT_EQ(w ? "ok" : w.error(), c.expected) << c.select;
  }
  SqliteRow ok(std::string("SELECT 'w' AS id, 'n' AS name, 'd' AS description, 'c' AS color") + kRest);
  auto w = Workspace::from_row(ok.get());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->description.value_or(""), "d");
}

}  // namespace
}  // namespace gleanary::records
