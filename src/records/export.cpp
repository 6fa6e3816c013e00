/*
 * Builds and reads the project export document and reads the request that imports one. Writing
 * nests from the outside in: the document asks the project, each block and each connection for its
 * own Value. Reading binds fields to a local record and lets the JSON reader fill it. Exported
 * blocks and connections carry the shared canvas fields without the stored id, project_id or
 * timestamps.
 */
#include "records/export.h"

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"

namespace gleanary::records {

Status check_config_nesting(std::string_view config) {
  // The limit itself is allowed. If kMaxNesting were 100, a configuration nested 96 levels would
  // pass and one of 97 would be refused.
  if (json::nests_deeper_than(config, kMaxConfigNesting)) {
    return make_error("recursion limit exceeded");
  }
  return {};
}

json::Value ProjectExportData::to_json() const {
  json::Value v = json::Value::object();
  v["name"] = name;
  // description and template_id are optional, yet their keys are written in either case.
  v["description"] = or_null(description);
  v["color"] = color;
  v["template_id"] = or_null(template_id);
  return v;
}

Result<ProjectExportData> ProjectExportData::deserialize(const json::Value& value) {
  ProjectExportData d;
  return json::decoded(d, json::read_record(value, "ProjectExportData",
                                            {json::field("name", d.name), json::field("description", d.description),
                                             json::field("color", d.color), json::field("template_id", d.template_id)}));
}

json::Value BlockExportData::to_json() const {
  json::Value v = json::Value::object();
  write_fields(v, *this);
  // Here config is a structured value and becomes nested JSON, unlike ProjectBlock, which writes
  // its configuration as one string.
  v["config"] = config;
  return v;
}

Result<BlockExportData> BlockExportData::deserialize(const json::Value& value) {
  BlockExportData b;
  std::vector<json::Field> fields;
  // The shared fields go in first and config last, the same order to_json writes. All of them
  // refer to `b`, which must outlive the read.
  add_fields(fields, b);
  fields.push_back(json::field("config", b.config));
  return json::decoded(b, json::read_record(value, "BlockExportData", fields));
}

json::Value ConnectionExportData::to_json() const {
  json::Value v = json::Value::object();
  // A connection adds nothing of its own, so the four ends are the whole object.
  write_fields(v, *this);
  return v;
}

Result<ConnectionExportData> ConnectionExportData::deserialize(const json::Value& value) {
  ConnectionExportData c;
  std::vector<json::Field> fields;
  add_fields(fields, c);
  return json::decoded(c, json::read_record(value, "ConnectionExportData", fields));
}

json::Value ProjectExport::to_json() const {
  json::Value v = json::Value::object();
  // The version is written as held; whoever fills the record has to set it.
  v["version"] = version;
  v["exported_at"] = exported_at;
  v["project"] = project.to_json();
  v["blocks"] = to_json_list(blocks);
  v["connections"] = to_json_list(connections);
  return v;
}

std::string ProjectExport::serialize() const { return json::write(to_json()); }

Result<ProjectExport> ProjectExport::deserialize(const json::Value& value) {
  ProjectExport e;
  // The keys here must match those of to_json, or an exported document could not be imported
  // again.
  return json::decoded(e, json::read_record(value, "ProjectExport",
                                            {json::field("version", e.version),
                                             json::field("exported_at", e.exported_at),
                                             json::field("project", e.project), json::field("blocks", e.blocks),
                                             json::field("connections", e.connections)}));
}

// A request is only read, so it has no to_json. The two optional members are passed on as they
// are; the fallback name and workspace are not applied here.
Result<ImportProjectRequest> ImportProjectRequest::deserialize(const json::Value& value) {
  ImportProjectRequest r;
  return json::decoded(r, json::read_record(value, "ImportProjectRequest",
                                            {json::field("project_export", r.project_export),
                                             json::field("new_project_name", r.new_project_name),
                                             json::field("workspace_id", r.workspace_id)}));
}

}  // namespace gleanary::records
