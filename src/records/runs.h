#pragma once
// Run history: the stored run record and the two records whose JSON text fills its columns.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"

struct sqlite3_stmt;

namespace gleanary::records {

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
