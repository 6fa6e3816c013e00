#include "records/projects.h"

#include <vector>

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"
#include "records/row_reader.h"

namespace gleanary::records {
namespace {

const std::vector<std::string_view> kStatusNames = {"draft", "active", "completed", "archived"};

}  // namespace

std::string_view to_string(ProjectStatus status) { return kStatusNames[static_cast<std::size_t>(status)]; }

Result<ProjectStatus> project_status_from_text(std::string_view text) {
  auto index = json::variant_from_text(text, kStatusNames);
  if (!index) return std::move(index).take_error();
  return static_cast<ProjectStatus>(*index);
}

Result<ProjectStatus> read_project_status(const json::Value& value) {
  return json::read_enum<ProjectStatus>(value, kStatusNames);
}

json::Value Project::to_json() const {
  json::Value v = json::Value::object();
  v["id"] = id;
  v["name"] = name;
  v["description"] = or_null(description);
  v["color"] = color;
  v["status"] = status;
  v["created_at"] = created_at;
  v["updated_at"] = updated_at;
  v["template_id"] = or_null(template_id);
  v["workspace_id"] = or_null(workspace_id);
  return v;
}

std::string Project::serialize() const { return json::write(to_json()); }

Result<Project> Project::from_row(sqlite3_stmt* row) {
  const RowByName r(row);
  Project p;
  std::optional<Error> failure;
  take(r.text("id"), p.id, failure) && take(r.text("name"), p.name, failure) &&
      take(r.optional_text("description"), p.description, failure) && take(r.text("color"), p.color, failure) &&
      take(r.text("status"), p.status, failure) && take(r.text("created_at"), p.created_at, failure) &&
      take(r.text("updated_at"), p.updated_at, failure) &&
      take(r.optional_text("template_id"), p.template_id, failure) &&
      take(r.optional_text("workspace_id"), p.workspace_id, failure);
  if (failure) return std::move(*failure);
  return p;
}

json::Value Workspace::to_json() const {
  json::Value v = json::Value::object();
  v["id"] = id;
  v["name"] = name;
  v["description"] = or_null(description);
  v["color"] = color;
  v["created_at"] = created_at;
  v["updated_at"] = updated_at;
  return v;
}

std::string Workspace::serialize() const { return json::write(to_json()); }

Result<Workspace> Workspace::from_row(sqlite3_stmt* row) {
  const RowByName r(row);
  Workspace w;
  std::optional<Error> failure;
  take(r.text("id"), w.id, failure) && take(r.text("name"), w.name, failure) &&
      take(r.optional_text("description"), w.description, failure) && take(r.text("color"), w.color, failure) &&
      take(r.text("created_at"), w.created_at, failure) && take(r.text("updated_at"), w.updated_at, failure);
  if (failure) return std::move(*failure);
  return w;
}

Result<CreateProjectRequest> CreateProjectRequest::deserialize(const json::Value& value) {
  CreateProjectRequest r;
  return json::decoded(r, json::read_record(value, "CreateProjectRequest",
                                            {json::field("name", r.name), json::field("description", r.description),
                                             json::field("color", r.color), json::field("template_id", r.template_id),
                                             json::field("workspace_id", r.workspace_id)}));
}

Result<UpdateProjectRequest> UpdateProjectRequest::deserialize(const json::Value& value) {
  UpdateProjectRequest r;
  return json::decoded(
      r, json::read_record(value, "UpdateProjectRequest",
                           {json::field("name", r.name), json::field("description", r.description),
                            json::field("color", r.color), json::field("status", r.status, read_project_status),
                            json::field("workspace_id", r.workspace_id)}));
}

Result<MoveProjectRequest> MoveProjectRequest::deserialize(const json::Value& value) {
  MoveProjectRequest r;
  return json::decoded(r, json::read_record(value, "MoveProjectRequest", {json::field("workspace_id", r.workspace_id)}));
}

Result<CreateWorkspaceRequest> CreateWorkspaceRequest::deserialize(const json::Value& value) {
  CreateWorkspaceRequest r;
  return json::decoded(r, json::read_record(value, "CreateWorkspaceRequest",
                                            {json::field("name", r.name), json::field("description", r.description),
                                             json::field("color", r.color)}));
}

Result<UpdateWorkspaceRequest> UpdateWorkspaceRequest::deserialize(const json::Value& value) {
  UpdateWorkspaceRequest r;
  return json::decoded(r, json::read_record(value, "UpdateWorkspaceRequest",
                                            {json::field("name", r.name), json::field("description", r.description),
                                             json::field("color", r.color)}));
}

}  // namespace gleanary::records
