#pragma once
// Run history: the stored run record and the two records whose JSON text fills its columns.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"

struct sqlite3_stmt;

namespace gleanary::records {

class RowByName;

struct RunRecord {
  std::string id;
  std::string project_id;
  std::string timestamp;
  std::string status;
  std::optional<std::int64_t> duration;
  std::optional<std::int64_t> records_extracted;
  std::string trigger_type;
  std::optional<std::string> schedule_name;
  std::optional<std::string> error_message;
  std::optional<std::string> output_files;  // JSON text of a list of OutputFile, carried unparsed
  std::optional<std::string> metadata;      // JSON text of a RunMetadata, carried unparsed
  std::string created_at;

  json::Value to_json() const;
  std::string serialize() const;
  // All `run_records` columns, found by name.
  static Result<RunRecord> from_row(sqlite3_stmt* row);
};

// A `run_records` row as views into the statement's current row (valid until its next step),
// so the run history is written from the cells without copying them first.
struct RunRecordRow {
  std::string_view id;
  std::string_view project_id;
  std::string_view timestamp;
  std::string_view status;
  std::optional<std::int64_t> duration;
  std::optional<std::int64_t> records_extracted;
  std::string_view trigger_type;
  std::optional<std::string_view> schedule_name;
  std::optional<std::string_view> error_message;
  std::optional<std::string_view> output_files;
  std::optional<std::string_view> metadata;
  std::string_view created_at;

  // The twelve column names, for a RowByName made once per statement.
  static std::span<const std::string_view> columns();
  // Reads as RunRecord::from_row does, with the same failures.
  static Result<RunRecordRow> read(const RowByName& row);
  // Appends the bytes json::write(RunRecord::to_json()) gives for the same row.
  void write_json(std::string& out) const;
};

struct OutputFile {
  std::string file_type;
  std::int64_t size = 0;
  std::string url;

  json::Value to_json() const;
  std::string serialize() const;
  static Result<OutputFile> deserialize(const json::Value& value);
};

// Compact JSON array text of the list, "[]" when empty.
std::string serialize_output_files(const std::vector<OutputFile>& files);

struct RunMetadata {
  std::int64_t blocks_used = 0;
  std::int64_t connections_used = 0;
  std::optional<std::int64_t> retry_attempts;

  json::Value to_json() const;
  std::string serialize() const;
  static Result<RunMetadata> deserialize(const json::Value& value);
};

struct CreateRunRecordRequest {
  std::string project_id;
  std::string trigger_type;
  std::optional<std::string> schedule_name;

  static Result<CreateRunRecordRequest> deserialize(const json::Value& value);
};

}  // namespace gleanary::records
