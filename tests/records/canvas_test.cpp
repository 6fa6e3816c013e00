/*
 * Converts project blocks, connections and whole projects between JSON, database rows and records,
 * and compares the written text or the error text exactly. Two small builders supply a valid block
 * and a valid connection, which the tests copy and damage one member at a time. Rows come from
 * literal SELECT statements, so no table is needed. Error texts are matched in full, so a changed
 * wording fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "json/decoders.h"
#include "json/writer.h"
#include "records/canvas.h"
#include "sqlite_row.h"

namespace gleanary::records {
namespace {

using json::Value;
using testing::SqliteRow;

// config is a string that holds JSON text, not a nested object. position_x is written as an
// integer on purpose, to show that a whole number is accepted for a floating point field.
Value block() {
  return Value::parse(R"({"id":"r1","project_id":"p","block_id":"b1","block_type":"input","title":"T",
      "description":"D","position_x":10,"position_y":2.5,"config":"{\"url\":\"x\"}","created_at":"c","updated_at":"u"})");
}

Value connection() {
  return Value::parse(R"({"id":"c1","project_id":"p","from_block_id":"b1","from_connector_id":"out",
      "to_block_id":"b2","to_connector_id":"in","created_at":"c"})");
}

TEST(CanvasJson, BlockReadsAndWritesBack) {
  Value with_extra = block();
  // An unknown member is ignored: reading succeeds and "zzz" is missing from the text written
  // back.
  with_extra["zzz"] = 1;
  auto b = ProjectBlock::deserialize(with_extra);
  ASSERT_TRUE(b) << b.error();
  // Positions are floating point, so the 10 that was read is written as 10.0.
  EXPECT_EQ(b->serialize(),
            R"({"id":"r1","project_id":"p","block_id":"b1","block_type":"input","title":"T","description":"D",)"
            R"("position_x":10.0,"position_y":2.5,"config":"{\"url\":\"x\"}","created_at":"c","updated_at":"u"})");
  // The array form in field order reads like the object.
  Value array = Value::array();
  const Value object = block();
  // An array has no keys, so this works just because items() gives the members in the order in
  // which block() lists them.
  for (const auto& [key, member] : object.items()) array.push_back(member);
  auto from_array = ProjectBlock::deserialize(array);
  ASSERT_TRUE(from_array);
  EXPECT_EQ(from_array->serialize(), b->serialize());
}

TEST(CanvasJson, FailureTexts) {
  // The value is taken by copy, so each row of the table starts from an intact block or
  // connection.
  auto edit = [](Value v, const char* key, Value value) {
    v[key] = std::move(value);
    return v;
  };
  auto drop = [](Value v, const char* key) {
    v.erase(key);
    return v;
  };
  // is_block picks the reader, since both kinds share the table. In the short array all six
  // elements are strings, so nothing but the count can be at fault.
  const struct {
    const char* name;
    Value input;
    bool is_block;
    std::string expected;
  } cases[] = {
      {"config as object", edit(block(), "config", Value::object()), true, "invalid type: map, expected a string"},
      {"position as string", edit(block(), "position_x", "10"), true, "invalid type: string \"10\", expected f64"},
      {"position null", edit(block(), "position_y", nullptr), true, "invalid type: null, expected f64"},
      {"block missing config", drop(block(), "config"), true, "missing field `config`"},
      {"block not a record", Value(true), true, "invalid type: boolean `true`, expected struct ProjectBlock"},
      {"connection without created_at", drop(connection(), "created_at"), false, "missing field `created_at`"},
      {"connection created_at null", edit(connection(), "created_at", nullptr), false,
       "invalid type: null, expected a string"},
      {"connection short array", Value::array({"a", "b", "c", "d", "e", "f"}), false,
       "invalid length 6, expected struct ProjectConnection with 7 elements"},
      {"connection not a record", Value(1.5), false,
       "invalid type: floating point `1.5`, expected struct ProjectConnection"},
  };
  for (const auto& c : cases) {
    std::string actual;
    if (c.is_block) {
      auto r = ProjectBlock::deserialize(c.input);
      // A row that is accepted against expectation shows up as "ok" in the mismatch, with its name
      // beside it.
      actual = r ? "ok" : r.error();
    } else {
      auto r = ProjectConnection::deserialize(c.input);
      actual = r ? "ok" : r.error();
    }
    EXPECT_EQ(actual, c.expected) << c.name;
  }
}

TEST(CanvasJson, ListArgumentFailsOnFirstBadElement) {
  // The second and third elements are both wrong; the text must be about "x", which shows that
  // reading stops at the first failure.
  auto list = json::read_list(Value::array({connection(), "x", 5}), ProjectConnection::deserialize);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "invalid type: string \"x\", expected struct ProjectConnection");
  auto not_list = json::read_list(Value::object(), ProjectBlock::deserialize);
  EXPECT_EQ(not_list.error(), "invalid type: map, expected a sequence");
}

TEST(CanvasJson, ProjectWithoutCanvas) {
  // Absent optionals are written as null and empty lists as [], so the reader of the answer finds
  // every member in place.
  ProjectWithDetails d{{"p", "n", std::nullopt, "c", "draft", "t", "t", std::nullopt, std::nullopt}, {}, {}};
  EXPECT_EQ(d.serialize(),
            R"({"project":{"id":"p","name":"n","description":null,"color":"c","status":"draft","created_at":"t",)"
            R"("updated_at":"t","template_id":null,"workspace_id":null},"blocks":[],"connections":[]})");
}

// The answer is written straight from the fields, byte for byte what the Value would give.
TEST(CanvasJson, ProjectWithCanvasWritesAsItsValue) {
  ProjectWithDetails d{{"p", "n\"1", std::string("d\n"), "c", "draft", "t", "t", std::nullopt, std::string("w")}, {}, {}};
  // The titles cover escapes, a control character, UTF-8 of two and four bytes and a very long
  // text; the numbers cover negative zero, large and small exponents and a fraction without an
  // exact form. The first tuple names its type because the braced ones after it take theirs from
  // it. The space after \x07 matters: c is a hexadecimal digit and would join the escape.
  for (const auto& [title, x, y] : {std::tuple<std::string, double, double>{"T", 120, 80.5},
                                    {"quote \" slash \\ tab \t bell \x07 caf\xC3\xA9 \xF0\x9F\x98\x80", -0.0, 1e16},
                                    {std::string(100000, 'x'), 1.0 / 3, -2.5e-8}}) {
    auto b = ProjectBlock::deserialize(block());
    ASSERT_TRUE(b);
    b->title = title;
    b->description = title;
    b->position_x = x;
    b->position_y = y;
    d.blocks.push_back(*b);
  }
  auto c = ProjectConnection::deserialize(connection());
  ASSERT_TRUE(c);
  // Two connections, like the three blocks above, make the separator between elements part of the
  // comparison.
  d.connections = {*c, *c};
  // serialize and to_json build the same answer by separate routes, so a field added to one must
  // be added to the other in the same place.
  EXPECT_EQ(d.serialize(), json::write(d.to_json()));
}

TEST(CanvasRow, BlockCellsOfAnyStorageClass) {
  // Cells are read by position. The numbers 7 and 2.5 become text, the text '12.5' becomes a
  // number, NULL gives an empty string or 0.0, and the two blob bytes are taken as the characters
  // "{}". The twelfth column is beyond the last field and is ignored.
  SqliteRow row(
      "SELECT 'r1', 'p', 'b1', 7, 2.5, NULL, '12.5', NULL, X'7B7D', 'c', 'u', 'ignored extra column'");
  auto b = ProjectBlock::from_row(row.get());
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->block_type, "7");
  EXPECT_EQ(b->title, "2.5");
  EXPECT_EQ(b->description, "");
  EXPECT_EQ(b->position_x, 12.5);
  EXPECT_EQ(b->position_y, 0.0);
  EXPECT_EQ(b->config, "{}");
}

TEST(CanvasRow, FailureTexts) {
  // The cast turns the bytes into text without checking them. C3 opens a two-byte character that
  // 28 can't continue, so it is invalid; F0 9F 98 is the start of a four-byte one, so it is
  // incomplete. Columns count from zero: a row of six fails at index 6, the first field it lacks.
  const struct {
    const char* select;
    bool is_block;
    std::string expected;
  } cases[] = {
      {"SELECT 'c1','p','a','o',CAST(X'C328' AS TEXT),'i','t'", false,
       "error occurred while decoding column 4: invalid utf-8 sequence of 1 bytes from index 0"},
      {"SELECT 'c1','p','a','o','b',CAST(X'F09F98' AS TEXT),'t'", false,
       "error occurred while decoding column 5: incomplete utf-8 byte sequence from index 0"},
      {"SELECT 'c1','p','a','o','b','i'", false, "column index out of bounds: the len is 6, but the index is 6"},
      {"SELECT 'r','p','b','t','T','D'", true, "column index out of bounds: the len is 6, but the index is 6"},
      {"SELECT 'r','p','b','t','T','D',1,2,'{}','c'", true,
       "column index out of bounds: the len is 10, but the index is 10"},
  };
  for (const auto& c : cases) {
    SqliteRow row(c.select);
    std::string actual;
    if (c.is_block) {
      auto r = ProjectBlock::from_row(row.get());
      actual = r ? "ok" : r.error();
    } else {
      auto r = ProjectConnection::from_row(row.get());
      actual = r ? "ok" : r.error();
    }
    EXPECT_EQ(actual, c.expected) << c.select;
  }
}

}  // namespace
}  // namespace gleanary::records
