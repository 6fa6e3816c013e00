#pragma once
// The run_records table: one row per run of a project. Every function runs on the
// connection of a lease the calling command already holds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/sqlite.h"
#include "records/runs.h"

namespace gleanary::db {

// A new record in status "running" with a new id and one time for `timestamp` and
// `created_at`; answers it as inserted.
Result<records::RunRecord> insert_run_record(Connection& db,
                                             const records::CreateRunRecordRequest& request);

// The outcome of a run: overwrites status, duration, records extracted, error message,
// output files and metadata together. An id that names no record changes nothing.
struct RunOutcome {
  std::string status;
  std::int64_t duration = 0;
  std::int64_t records_extracted = 0;
  std::optional<std::string> error_message;
  std::vector<records::OutputFile> output_files;
  records::RunMetadata metadata;
};
Status record_run_outcome(Connection& db, const std::string& run_id, const RunOutcome& outcome);

// Every record of the project, newest `timestamp` first, as the compact JSON array written
// straight from the rows.
Result<std::string> project_run_history_json(Connection& db, const std::string& project_id);

// Three sample records (two successes, then one failure), each inserted and then given its
// outcome; stops at the first failure and keeps what was written before it.
Status insert_test_run_records(Connection& db, const std::string& project_id);

}  // namespace gleanary::db
