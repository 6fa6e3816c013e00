#include "records/runs.h"

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"
#include "records/row_reader.h"

namespace gleanary::records {

json::Value RunRecord::to_json() const {
  json::Value v = json::Value::object();
  v["id"] = id;
  v["project_id"] = project_id;
  v["timestamp"] = timestamp;
  v["status"] = status;
  v["duration"] = or_null(duration);
  v["records_extracted"] = or_null(records_extracted);
  v["trigger_type"] = trigger_type;
  v["schedule_name"] = or_null(schedule_name);
  v["error_message"] = or_null(error_message);
  v["output_files"] = or_null(output_files);
  v["metadata"] = or_null(metadata);
  v["created_at"] = created_at;
  return v;
}

std::string RunRecord::serialize() const { return json::write(to_json()); }

Result<RunRecord> RunRecord::from_row(sqlite3_stmt* row) {
  const RowByName r(row);
  RunRecord rec;
  std::optional<Error> failure;
  take(r.text("id"), rec.id, failure) && take(r.text("project_id"), rec.project_id, failure) &&
      take(r.text("timestamp"), rec.timestamp, failure) && take(r.text("status"), rec.status, failure) &&
      take(r.optional_i64("duration"), rec.duration, failure) &&
      take(r.optional_i64("records_extracted"), rec.records_extracted, failure) &&
      take(r.text("trigger_type"), rec.trigger_type, failure) &&
      take(r.optional_text("schedule_name"), rec.schedule_name, failure) &&
      take(r.optional_text("error_message"), rec.error_message, failure) &&
      take(r.optional_text("output_files"), rec.output_files, failure) &&
      take(r.optional_text("metadata"), rec.metadata, failure) &&
      take(r.text("created_at"), rec.created_at, failure);
  if (failure) return std::move(*failure);
  return rec;
}

json::Value OutputFile::to_json() const {
  json::Value v = json::Value::object();
  v["file_type"] = file_type;
  v["size"] = size;
  v["url"] = url;
  return v;
}

std::string OutputFile::serialize() const { return json::write(to_json()); }

Result<OutputFile> OutputFile::deserialize(const json::Value& value) {
  OutputFile f;
  return json::decoded(f, json::read_record(value, "OutputFile",
                                            {json::field("file_type", f.file_type), json::field("size", f.size),
                                             json::field("url", f.url)}));
}

std::string serialize_output_files(const std::vector<OutputFile>& files) { return json::write(to_json_list(files)); }

json::Value RunMetadata::to_json() const {
  json::Value v = json::Value::object();
  v["blocks_used"] = blocks_used;
  v["connections_used"] = connections_used;
  v["retry_attempts"] = or_null(retry_attempts);
  return v;
}

std::string RunMetadata::serialize() const { return json::write(to_json()); }

Result<RunMetadata> RunMetadata::deserialize(const json::Value& value) {
  RunMetadata m;
  return json::decoded(m, json::read_record(value, "RunMetadata",
                                            {json::field("blocks_used", m.blocks_used),
                                             json::field("connections_used", m.connections_used),
                                             json::field("retry_attempts", m.retry_attempts)}));
}

Result<CreateRunRecordRequest> CreateRunRecordRequest::deserialize(const json::Value& value) {
  CreateRunRecordRequest r;
  return json::decoded(r, json::read_record(value, "CreateRunRecordRequest",
                                            {json::field("project_id", r.project_id),
                                             json::field("trigger_type", r.trigger_type),
                                             json::field("schedule_name", r.schedule_name)}));
}

}  // namespace gleanary::records
