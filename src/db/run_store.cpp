/*
 * Stores a run in two steps joined by the record's id: insert_run_record creates the row as
 * "running" with zero results, and record_run_outcome later overwrites the results. The history is
 * read back as JSON text, and the sample records go through the same two steps as real ones. No
 * transaction joins the steps here, so unless the caller has one open, a row whose second step
 * fails stays in status "running".
 */
#include "db/run_store.h"

#include "common/time.h"
#include "common/uuid.h"
#include "db/bound_statement.h"
#include "db/row_reading.h"
#include "json/writer.h"

namespace gleanary::db {
namespace {

using records::RunRecord;

constexpr std::string_view kInsert =
    "\n            INSERT INTO run_records"
    "\n            (id, project_id, timestamp, status, duration, records_extracted, trigger_type, "
    "schedule_name, error_message, output_files, metadata, created_at)"
    "\n            VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)\n            ";
// Writes all six columns whatever the outcome holds, so a field left at its default replaces the
// earlier value; an outcome without an error message clears a stored one.
constexpr std::string_view kUpdate =
    "\n            UPDATE run_records"
    "\n            SET status = ?1, duration = ?2, records_extracted = ?3, error_message = ?4, "
    "output_files = ?5, metadata = ?6"
    "\n            WHERE id = ?7\n            ";
// There is no second sort key: records stored with the same timestamp, as may happen with the
// sample records, come in no fixed order.
constexpr std::string_view kHistory =
    "SELECT * FROM run_records WHERE project_id = ?1 ORDER BY timestamp DESC";

// What differs between the sample records by hand; their numbers are worked out from the index.
// The pointer refers to string literals, which live as long as the program.
struct TestRun {
  const char* trigger_type;
  std::optional<std::string> schedule_name;
};

}  // namespace

Result<RunRecord> insert_run_record(Connection& db,
                                    const records::CreateRunRecordRequest& request) {
  RunRecord record;
  record.id = new_uuid_v4();
  record.project_id = request.project_id;
  record.timestamp = now_rfc3339();
  record.status = "running";
  record.duration = 0;
  record.records_extracted = 0;
  record.trigger_type = request.trigger_type;
  record.schedule_name = request.schedule_name;
  // Empty JSON texts, not empty strings, so that these two columns hold valid JSON before the
  // outcome arrives.
  record.output_files = "[]";
  record.metadata = "{}";
  record.created_at = record.timestamp;
  // The zeros, the null error message and the two JSON texts are written out again here. They must
  // agree with the fields set above, because the caller gets `record` and not the stored row.
  auto inserted = execute(
      db, kInsert,
      {std::string_view(record.id), std::string_view(record.project_id),
       std::string_view(record.timestamp), std::string_view(record.status), std::int64_t{0},
       std::int64_t{0}, std::string_view(record.trigger_type), text_or_null(record.schedule_name),
       nullptr, std::string_view("[]"), std::string_view("{}"),
       std::string_view(record.created_at)});
  if (!inserted) return std::move(inserted).take_error();
  return record;
}

Status record_run_outcome(Connection& db, const std::string& run_id, const RunOutcome& outcome) {
  // Both texts are kept in locals because the value list holds only views of them while the
  // statement runs.
  const std::string files = records::serialize_output_files(outcome.output_files);
  const std::string metadata = outcome.metadata.serialize();
  auto updated =
      execute(db, kUpdate,
              {std::string_view(outcome.status), outcome.duration, outcome.records_extracted,
               text_or_null(outcome.error_message), std::string_view(files),
               std::string_view(metadata), std::string_view(run_id)});
  // Only a database error counts as failure. The number of changed rows is not looked at, so an
  // unknown `run_id` also returns success.
  if (!updated) return std::move(updated).take_error();
  return {};
}

Result<std::string> project_run_history_json(Connection& db, const std::string& project_id) {
  return select_json_array<records::RunRecordRow>(db, kHistory, {std::string_view(project_id)});
}

Status insert_test_run_records(Connection& db, const std::string& project_id) {
  const TestRun runs[] = {{"manual", std::nullopt}, {"scheduled", "Daily Sync"},
                          {"manual", std::nullopt}};
  // The bound must equal the number of entries in `runs`.
  for (std::int64_t index = 0; index < 3; ++index) {
    records::CreateRunRecordRequest request;
    request.project_id = project_id;
    request.trigger_type = runs[index].trigger_type;
    request.schedule_name = runs[index].schedule_name;
    auto record = insert_run_record(db, request);
    if (!record) return std::move(record).take_error();

    // The last record is the failure. Index 0 gives duration 30 and 1000 records, index 1 gives 40
    // and 1100, and index 2 gives 50 and 0 with an error message, no output file and 3 retries.
    const bool failed = index == 2;
    RunOutcome outcome;
    outcome.status = failed ? "failed" : "success";
    outcome.duration = 30 + 10 * index;
    outcome.records_extracted = failed ? 0 : 1000 + 100 * index;
    if (failed) outcome.error_message = "Test error message";
    if (!failed) outcome.output_files.push_back({"json", 1024000, "/downloads/test.json"});
    outcome.metadata.blocks_used = 5;
    outcome.metadata.connections_used = 4;
    if (failed) outcome.metadata.retry_attempts = 3;
    if (auto done = record_run_outcome(db, record->id, outcome); !done) return done;
  }
  return {};
}

}  // namespace gleanary::db
