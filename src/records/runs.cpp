/*
 * Moves run history between sqlite rows, records and JSON. RunRecordRow::read takes a row as
 * views; RunRecord::from_row copies those into an owned record, while write_json sends them
 * straight to an output string. Output files and run metadata have their own records, whose
 * serialized text is the form a run record carries; their deserialize functions decode an already
 * parsed value.
 */
#include "records/runs.h"

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"
#include "records/row_reader.h"

namespace gleanary::records {

// Has to stay in step with RunRecordRow::write_json, which promises the same bytes: a new field
// needs a line in both, plus an entry in columns() and read().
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
  // Stays a JSON string, not a nested array: the stored text [] is written in quotes, and a
  // consumer has to parse it a second time. The same holds for metadata.
  v["output_files"] = or_null(output_files);
  v["metadata"] = or_null(metadata);
  v["created_at"] = created_at;
  return v;
}

std::string RunRecord::serialize() const { return json::write(to_json()); }

Result<RunRecord> RunRecord::from_row(sqlite3_stmt* row) {
  auto cells = RunRecordRow::read(RowByName(row, RunRecordRow::columns()));
  // Leaving here means the copying below starts only with a complete row. Those assignments copy
  // the text, which lets the record outlive the statement's next step.
  if (!cells) return std::move(cells).take_error();
  RunRecord rec;
  rec.id = cells->id;
  rec.project_id = cells->project_id;
  rec.timestamp = cells->timestamp;
  rec.status = cells->status;
  rec.duration = cells->duration;
  rec.records_extracted = cells->records_extracted;
  rec.trigger_type = cells->trigger_type;
  rec.schedule_name = cells->schedule_name;
  rec.error_message = cells->error_message;
  rec.output_files = cells->output_files;
  rec.metadata = cells->metadata;
  rec.created_at = cells->created_at;
  return rec;
}

std::span<const std::string_view> RunRecordRow::columns() {
  // A name's index here is the number used in read, so reordering one means reordering the other:
  // duration is 4 and records_extracted is 5, the two fetched as integers. The array is static
  // because spans keep pointing at it.
  static constexpr std::string_view kNames[] = {
      "id",           "project_id",    "timestamp",     "status",       "duration", "records_extracted",
      "trigger_type", "schedule_name", "error_message", "output_files", "metadata", "created_at"};
  return kNames;
}

// Field order is column order: the first field that fails is the one reported.
Result<RunRecordRow> RunRecordRow::read(const RowByName& r) {
  RunRecordRow rec;
  std::optional<Error> failure;
  // A take that fails sets failure and ends the && chain. A duration stored as 1.5 has class REAL,
  // so cell 4 fails, cells 5 to 11 are not read and the whole row is refused; a NULL duration is
  // merely absent.
  take(r.text(0), rec.id, failure) && take(r.text(1), rec.project_id, failure) &&
      take(r.text(2), rec.timestamp, failure) && take(r.text(3), rec.status, failure) &&
      take(r.optional_i64(4), rec.duration, failure) &&
      take(r.optional_i64(5), rec.records_extracted, failure) &&
      take(r.text(6), rec.trigger_type, failure) && take(r.optional_text(7), rec.schedule_name, failure) &&
      take(r.optional_text(8), rec.error_message, failure) &&
      take(r.optional_text(9), rec.output_files, failure) && take(r.optional_text(10), rec.metadata, failure) &&
      take(r.text(11), rec.created_at, failure);
  if (failure) return std::move(*failure);
  return rec;
}

void RunRecordRow::write_json(std::string& out) const {
  json::ObjectWriter w(out);
  w.text("id", id);
  w.text("project_id", project_id);
  w.text("timestamp", timestamp);
  w.text("status", status);
  // This field and the next go through integer so that they come out as JSON numbers, as in
  // to_json; quoting them would break the byte match.
  w.integer("duration", duration);
  w.integer("records_extracted", records_extracted);
  w.text("trigger_type", trigger_type);
  w.text("schedule_name", schedule_name);
  w.text("error_message", error_message);
  w.text("output_files", output_files);
  w.text("metadata", metadata);
  w.text("created_at", created_at);
  w.close();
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

// to_json_list starts from an array value, which is why an empty list still gives array text and
// not null.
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
  // The request names the project and what triggered the run; id, status and timestamps are not
  // read from it.
  CreateRunRecordRequest r;
  return json::decoded(r, json::read_record(value, "CreateRunRecordRequest",
                                            {json::field("project_id", r.project_id),
                                             json::field("trigger_type", r.trigger_type),
                                             json::field("schedule_name", r.schedule_name)}));
}

}  // namespace gleanary::records
