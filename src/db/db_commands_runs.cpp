// Export and import, run record and scraped data commands.
#include "db/command_answers.h"
#include "db/db_commands.h"
#include "db/export_store.h"
#include "db/run_store.h"
#include "db/scraped_data_store.h"

namespace gleanary::db::commands {

Result<std::string> export_project(DbPool& db, const std::string& project_id) {
  // An unknown project arrives as an empty optional and is answered as null, not as an error.
  return answer(with_lease(db, [&](Connection& c) { return build_project_export(c, project_id); }));
}

Result<std::string> import_project(DbPool& db, const records::ImportProjectRequest& request) {
  // `import_project_export` opens its own transaction on the leased connection, so none may be
  // running here. The answer holds the new project's row but not its canvas.
  return answer(with_lease(db, [&](Connection& c) { return import_project_export(c, request); }));
}

Result<std::string> create_run_record(DbPool& db, const records::CreateRunRecordRequest& request) {
  return answer(with_lease(db, [&](Connection& c) { return insert_run_record(c, request); }));
}

Result<std::string> update_run_record(DbPool& db, const std::string& run_id,
                                      const std::string& status, std::int64_t duration,
                                      std::int64_t records_extracted,
                                      const std::optional<std::string>& error_message,
                                      const std::vector<records::OutputFile>& output_files,
                                      const records::RunMetadata& metadata) {
  // Filled by position. `duration` and `records_extracted` have the same type and stand side by
  // side, so swapping them would compile without complaint.
  RunOutcome outcome{status, duration, records_extracted, error_message, output_files, metadata};
  return answer_null(
      with_lease(db, [&](Connection& c) { return record_run_outcome(c, run_id, outcome); }));
}

Result<std::string> get_project_run_history(DbPool& db, const std::string& project_id) {
  // Already JSON text, written inside the lease, so there is nothing left to encode.
  return with_lease(db, [&](Connection& c) { return project_run_history_json(c, project_id); });
}

Result<std::string> create_test_run_records(DbPool& db, const std::string& project_id) {
  return answer_null(
      with_lease(db, [&](Connection& c) { return insert_test_run_records(c, project_id); }));
}

Result<std::string> store_run_scraped_data(DbPool& db, const std::string& run_id,
                                           const json::Value& data) {
  return answer_null(
      with_lease(db, [&](Connection& c) { return store_scraped_data(c, run_id, data); }));
}

Result<std::string> get_run_scraped_data(DbPool& db, const std::string& run_id) {
  // The stored value goes straight to `json::write` after the lease is dropped; `answer` would
  // call `to_json` on it, as it does for records.
  auto value = with_lease(db, [&](Connection& c) { return read_scraped_data(c, run_id); });
  if (!value) return std::move(value).take_error();
  return json::write(*value);
}

}  // namespace gleanary::db::commands
