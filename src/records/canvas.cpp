/*
 * Converts canvas records between three forms: structs, JSON and SQLite rows. Reading gathers a
 * list of fields bound to a local record and lets the JSON reader fill it, while from_row fills
 * the record by column number. Writing has two paths, through a json::Value or straight into a
 * string, and both must produce the same keys in the same order. The keys shared with export
 * documents come from write_fields and add_fields, so only the record's own keys are spelled out
 * here.
 */
#include "records/canvas.h"

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"
#include "records/row_reader.h"

namespace gleanary::records {

json::Value ProjectBlock::to_json() const {
  json::Value v = json::Value::object();
  v["id"] = id;
  v["project_id"] = project_id;
  // The shared block keys belong between project_id and config. Moving this call changes the order
  // of the output, and write_block would have to follow.
  write_fields(v, *this);
  v["config"] = config;
  v["created_at"] = created_at;
  v["updated_at"] = updated_at;
  return v;
}

std::string ProjectBlock::serialize() const { return json::write(to_json()); }

Result<ProjectBlock> ProjectBlock::deserialize(const json::Value& value) {
  ProjectBlock b;
  // Each field refers to a member of `b`, so `b` has to stay in place until read_record has
  // finished.
  std::vector<json::Field> fields{json::field("id", b.id), json::field("project_id", b.project_id)};
  add_fields(fields, b);
  fields.insert(fields.end(), {json::field("config", b.config), json::field("created_at", b.created_at),
                               json::field("updated_at", b.updated_at)});
  return json::decoded(b, json::read_record(value, "ProjectBlock", fields));
}

Result<ProjectBlock> ProjectBlock::from_row(sqlite3_stmt* row) {
  const RowByPosition r(row);
  ProjectBlock b;
  std::optional<Error> failure;
  // The column numbers are the contract with the query: 0 is id, 6 is position_x, 10 is
  // updated_at. The && chain stops at the first column that fails. If column 3 cannot be taken,
  // columns 4 to 10 are not read and `failure` holds that one error. A column added in the middle
  // of the table shifts every number after it.
  take(r.text(0), b.id, failure) && take(r.text(1), b.project_id, failure) && take(r.text(2), b.block_id, failure) &&
      take(r.text(3), b.block_type, failure) && take(r.text(4), b.title, failure) &&
      take(r.text(5), b.description, failure) && take(r.f64(6), b.position_x, failure) &&
      take(r.f64(7), b.position_y, failure) && take(r.text(8), b.config, failure) &&
      take(r.text(9), b.created_at, failure) && take(r.text(10), b.updated_at, failure);
  // A partly filled record is never returned, since the error takes its place.
  if (failure) return std::move(*failure);
  return b;
}

json::Value ProjectConnection::to_json() const {
  json::Value v = json::Value::object();
  v["id"] = id;
  v["project_id"] = project_id;
  write_fields(v, *this);
  v["created_at"] = created_at;
  return v;
}

std::string ProjectConnection::serialize() const { return json::write(to_json()); }

Result<ProjectConnection> ProjectConnection::deserialize(const json::Value& value) {
  ProjectConnection c;
  std::vector<json::Field> fields{json::field("id", c.id), json::field("project_id", c.project_id)};
  add_fields(fields, c);
  fields.push_back(json::field("created_at", c.created_at));
  return json::decoded(c, json::read_record(value, "ProjectConnection", fields));
}

Result<ProjectConnection> ProjectConnection::from_row(sqlite3_stmt* row) {
  const RowByPosition r(row);
  ProjectConnection c;
  std::optional<Error> failure;
  // Same chain as for blocks, over columns 0 to 6, with the four connection ends at 2 to 5.
  take(r.text(0), c.id, failure) && take(r.text(1), c.project_id, failure) &&
      take(r.text(2), c.from_block_id, failure) && take(r.text(3), c.from_connector_id, failure) &&
      take(r.text(4), c.to_block_id, failure) && take(r.text(5), c.to_connector_id, failure) &&
      take(r.text(6), c.created_at, failure);
  if (failure) return std::move(*failure);
  return c;
}

json::Value ProjectWithDetails::to_json() const {
  json::Value v = json::Value::object();
  v["project"] = project.to_json();
  v["blocks"] = to_json_list(blocks);
  v["connections"] = to_json_list(connections);
  return v;
}

namespace {

// Must list the same keys in the same order as ProjectBlock::to_json, because
// ProjectWithDetails::serialize promises the same bytes as the Value path. The config goes out as
// a JSON string, not as a nested object.
void write_block(std::string& out, const ProjectBlock& b) {
  json::ObjectWriter w(out);
  w.text("id", b.id);
  w.text("project_id", b.project_id);
  write_fields(w, b);
  w.text("config", b.config);
  w.text("created_at", b.created_at);
  w.text("updated_at", b.updated_at);
  w.close();
}

// The counterpart of ProjectConnection::to_json, bound by the same rule as write_block.
void write_connection(std::string& out, const ProjectConnection& c) {
  json::ObjectWriter w(out);
  w.text("id", c.id);
  w.text("project_id", c.project_id);
  write_fields(w, c);
  w.text("created_at", c.created_at);
  w.close();
}

// Room for the texts as they are plus the keys around them; escapes may still grow it.
std::size_t expected_size(const ProjectWithDetails& d) {
  // Two blocks with 1000 bytes of text each and no connections give 512 + 2 * (256 + 1000) = 3024.
  // The result is only used to reserve memory, so a low estimate costs a reallocation and does not
  // change the output.
  std::size_t size = 512;
  for (const auto& b : d.blocks) {
    size += 256 + b.id.size() + b.project_id.size() + b.block_id.size() + b.block_type.size() +
            b.title.size() + b.description.size() + b.config.size() + b.created_at.size() +
            b.updated_at.size();
  }
  for (const auto& c : d.connections) {
    size += 160 + c.id.size() + c.project_id.size() + c.from_block_id.size() +
            c.from_connector_id.size() + c.to_block_id.size() + c.to_connector_id.size() +
            c.created_at.size();
  }
  return size;
}

}  // namespace

std::string ProjectWithDetails::serialize() const {
  std::string out;
  out.reserve(expected_size(*this));
  out += "{\"project\":";
  // The project is the one part that still passes through a Value; its text is appended to `out`.
  json::write(out, project.to_json());
  out += ",\"blocks\":[";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // A comma goes before every element but the first, so an empty list comes out as [].
    if (i) out += ',';
    write_block(out, blocks[i]);
  }
  out += "],\"connections\":[";
  for (std::size_t i = 0; i < connections.size(); ++i) {
    if (i) out += ',';
    write_connection(out, connections[i]);
  }
  out += "]}";
  return out;
}

}  // namespace gleanary::records
