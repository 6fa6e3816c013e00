#include "records/export.h"

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"

namespace gleanary::records {

json::Value ProjectExportData::to_json() const {
  json::Value v = json::Value::object();
  v["name"] = name;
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
  v["block_id"] = block_id;
  v["block_type"] = block_type;
  v["title"] = title;
  v["description"] = description;
  v["position_x"] = position_x;
  v["position_y"] = position_y;
  v["config"] = config;
  return v;
}

Result<BlockExportData> BlockExportData::deserialize(const json::Value& value) {
  BlockExportData b;
  return json::decoded(
      b, json::read_record(value, "BlockExportData",
                           {json::field("block_id", b.block_id), json::field("block_type", b.block_type),
                            json::field("title", b.title), json::field("description", b.description),
                            json::field("position_x", b.position_x), json::field("position_y", b.position_y),
                            json::field("config", b.config)}));
}

json::Value ConnectionExportData::to_json() const {
  json::Value v = json::Value::object();
  v["from_block_id"] = from_block_id;
  v["from_connector_id"] = from_connector_id;
  v["to_block_id"] = to_block_id;
  v["to_connector_id"] = to_connector_id;
  return v;
}

Result<ConnectionExportData> ConnectionExportData::deserialize(const json::Value& value) {
  ConnectionExportData c;
  return json::decoded(c, json::read_record(value, "ConnectionExportData",
                                            {json::field("from_block_id", c.from_block_id),
                                             json::field("from_connector_id", c.from_connector_id),
                                             json::field("to_block_id", c.to_block_id),
                                             json::field("to_connector_id", c.to_connector_id)}));
}

json::Value ProjectExport::to_json() const {
  json::Value v = json::Value::object();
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
  return json::decoded(e, json::read_record(value, "ProjectExport",
                                            {json::field("version", e.version),
                                             json::field("exported_at", e.exported_at),
                                             json::field("project", e.project), json::field("blocks", e.blocks),
                                             json::field("connections", e.connections)}));
}

Result<ImportProjectRequest> ImportProjectRequest::deserialize(const json::Value& value) {
  ImportProjectRequest r;
  return json::decoded(r, json::read_record(value, "ImportProjectRequest",
                                            {json::field("project_export", r.project_export),
                                             json::field("new_project_name", r.new_project_name),
                                             json::field("workspace_id", r.workspace_id)}));
}

}  // namespace gleanary::records
