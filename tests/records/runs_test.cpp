/*
 * Covers run records as they pass between structs, JSON and SQLite rows, along with run metadata
 * and output file lists. A run record holds its output files and metadata as plain text, while
 * separate types decode and write their structured form. The JSON cases run through tables. The
 * row cases fill one SELECT template with different duration cells, so the same record is read
 * with different cell types.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json/decoders.h"
#include "records/runs.h"
#include "sqlite_row.h"

namespace gleanary::records {
namespace {

using json::Value;
using testing::SqliteRow;

// output_files and metadata are text fields, so "[]" and "{}" are written as quoted strings, not
// as a nested array and object. Zero counts are written as 0, apart from the null used for absent
// options.
TEST(RunRecordJson, NewRecordAsCreated) {
  RunRecord r{"r1", "p1", "t", "running", 0, 0, "manual", std::nullopt, std::nullopt, "[]", "{}", "t"};
  EXPECT_EQ(r.serialize(),
            R"({"id":"r1","project_id":"p1","timestamp":"t","status":"running","duration":0,"records_extracted":0,)"
            R"("trigger_type":"manual","schedule_name":null,"error_message":null,"output_files":"[]","metadata":"{}",)"
            R"("created_at":"t"})");
}

// With both required keys missing, project_id is the one reported. An explicit null schedule_name
// is accepted and reads as absent.
TEST(RunRecordJson, RequestsAndColumnRecords) {
  const struct {
    const char* name;
    std::function<std::string()> actual;
    std::string expected;
  } cases[] = {
      {"request with only project_id",
       [] {
         auto r = CreateRunRecordRequest::deserialize(Value::parse(R"({"project_id":"p"})"));
         return r ? "ok" : r.error();
       },
       "missing field `trigger_type`"},
      {"request without both", [] { return CreateRunRecordRequest::deserialize(Value::object()).error(); },
       "missing field `project_id`"},
      {"schedule_name null",
       [] {
         auto r = CreateRunRecordRequest::deserialize(
             Value::parse(R"({"project_id":"p","trigger_type":"manual","schedule_name":null})"));
         return r ? r->schedule_name.value_or("none") : r.error();
       },
       "none"},
      {"output file without url",
       [] { return OutputFile::deserialize(Value::parse(R"({"file_type":"json","size":3})")).error(); },
       "missing field `url`"},
      {"output file array of two", [] { return OutputFile::deserialize(Value::parse(R"(["json",3])")).error(); },
       "invalid length 2, expected struct OutputFile with 3 elements"},
      {"output files list",
       [] {
         // read_list applies the element decoder to each entry, so object and array forms may be
         // mixed in one list. Both come out as objects with named keys.
         auto files = json::read_list(Value::parse(R"([{"file_type":"json","size":12,"url":"u"},["csv",0,"v"]])"),
                                      OutputFile::deserialize);
         return files ? serialize_output_files(*files) : files.error();
       },
       R"([{"file_type":"json","size":12,"url":"u"},{"file_type":"csv","size":0,"url":"v"}])"},
      {"empty output files",
       [] {
         // An empty list is written as [], not as an empty text, which matches the output_files
         // text of the new record above.
         auto files = json::read_list(Value::array(), OutputFile::deserialize);
         return serialize_output_files(*files);
       },
       "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.name;
}

// A fraction such as 2.5 is refused, not rounded, while -1 passes because the field is a signed
// integer with no range check. A missing retry_attempts is written back as null.
TEST(RunMetadataJson, CountsAreWholeNumbersAndRetriesMayBeMissing) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"blocks_used":3,"connections_used":2})", R"({"blocks_used":3,"connections_used":2,"retry_attempts":null})"},
      {R"({"blocks_used":2.5,"connections_used":2})", "invalid type: floating point `2.5`, expected i64"},
      {R"({"blocks_used":-1,"connections_used":2})", R"({"blocks_used":-1,"connections_used":2,"retry_attempts":null})"},
  };
  for (const auto& c : cases) {
    auto m = RunMetadata::deserialize(Value::parse(c.text));
    EXPECT_EQ(m ? m->serialize() : m.error(), c.expected) << c.text;
  }
}

// A template with two slots: {} takes the duration, and {{}} becomes the metadata text {}. The
// output_files cell is broken JSON on purpose, to show that reading a row copies the text without
// parsing it.
const char* kRunColumns =
    "'r1' AS id, 'p1' AS project_id, 't' AS timestamp, 'failed' AS status, {} AS duration, "
    "7 AS records_extracted, 'manual' AS trigger_type, NULL AS schedule_name, 'boom' AS error_message, "
    "'not json [' AS output_files, '{{}}' AS metadata, 't' AS created_at";

// The duration is SQL source, so the caller picks the cell type: NULL, -42, 1.5 or the quoted
// '12'.
std::string run_row(const std::string& duration) {
  std::string columns = kRunColumns;
  // find returns the leftmost match, which is the duration because its column stands before
  // metadata. Were metadata moved ahead, this would match the braces inside {{}} instead.
  columns.replace(columns.find("{}"), 2, duration);
  columns.replace(columns.find("{{}}"), 4, "{}");
  SqliteRow row("SELECT " + columns);
  auto r = RunRecord::from_row(row.get());
  return r ? r->serialize() : r.error();
}

TEST(RunRecordRow, CellsAndFailures) {
  EXPECT_EQ(run_row("NULL"),
            R"({"id":"r1","project_id":"p1","timestamp":"t","status":"failed","duration":null,"records_extracted":7,)"
            R"("trigger_type":"manual","schedule_name":null,"error_message":"boom","output_files":"not json [",)"
            R"("metadata":"{}","created_at":"t"})");
  // 78 is the length of the expected prefix. It takes in the comma after -42, so a longer number
  // such as -420 would not match.
  EXPECT_EQ(run_row("-42").substr(0, 78),
            R"({"id":"r1","project_id":"p1","timestamp":"t","status":"failed","duration":-42,)");
  // A REAL cell is refused outright; 1.5 is not cut down to 1.
  EXPECT_EQ(run_row("1.5"),
            "error occurred while decoding column \"duration\": mismatched types; field type `integer` is not "
            "compatible with SQL type `REAL`");
  // A TEXT cell fails even though its digits would form a valid integer, as the cell's type
  // decides and not its content.
  EXPECT_EQ(run_row("'12'"),
            "error occurred while decoding column \"duration\": mismatched types; field type `integer` is not "
            "compatible with SQL type `TEXT`");
}

}  // namespace
}  // namespace gleanary::records
