/*
 * Carries projects and workspaces between sqlite rows, typed records and JSON. A project row goes
 * through ProjectRow::read, which yields views into the statement; Project::from_row copies these
 * into owned strings, while write_json puts them straight into an output string. A workspace row
 * has no view form and is read directly into its record. In the other direction, the deserialize
 * functions tie JSON keys to request members and return the filled request or the failure.
 */
#include "records/projects.h"

#include <vector>

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"
#include "records/row_reader.h"

namespace gleanary::records {
namespace {

// The position in this list is the enum's numeric value, so the order has to follow ProjectStatus:
// Completed is 2 and entry 2 is "completed". Reordering one side alone would silently relabel
// statuses.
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

// The keys and nulls have to match ProjectRow::write_json, which promises the same bytes. A new
// field needs a line in both, plus an entry in columns() and read().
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
  // The RowByName is a temporary, yet the views in cells outlive it, because they point into the
  // statement's current row and not into the reader. The column names are looked up again on each
  // call.
  auto cells = ProjectRow::read(RowByName(row, ProjectRow::columns()));
  if (!cells) return std::move(cells).take_error();
  Project p;
  p.id = cells->id;
  p.name = cells->name;
  p.description = cells->description;
  p.color = cells->color;
  p.status = cells->status;
  p.created_at = cells->created_at;
  p.updated_at = cells->updated_at;
  p.template_id = cells->template_id;
  p.workspace_id = cells->workspace_id;
  return p;
}

std::span<const std::string_view> ProjectRow::columns() {
  // Static storage is needed because the returned span, and a RowByName built from it, keep
  // pointing at this array. An entry's index is the field number used in read: template_id is
  // entry 7 and is fetched with optional_text(7).
  static constexpr std::string_view kNames[] = {"id",         "name",       "description",
                                                "color",      "status",     "created_at",
                                                "updated_at", "template_id", "workspace_id"};
  return kNames;
}

// Field order is column order: the first field that fails is the one reported.
Result<ProjectRow> ProjectRow::read(const RowByName& r) {
  ProjectRow p;
  std::optional<Error> failure;
  // The chain is run for its side effects, and failure alone tells the outcome. If name holds an
  // integer, r.text(1) fails, take returns false and && skips cells 2 to 8.
  take(r.text(0), p.id, failure) && take(r.text(1), p.name, failure) &&
      take(r.optional_text(2), p.description, failure) && take(r.text(3), p.color, failure) &&
      take(r.text(4), p.status, failure) && take(r.text(5), p.created_at, failure) &&
      take(r.text(6), p.updated_at, failure) && take(r.optional_text(7), p.template_id, failure) &&
      take(r.optional_text(8), p.workspace_id, failure);
  if (failure) return std::move(*failure);
  return p;
}

void ProjectRow::write_json(std::string& out) const {
  json::ObjectWriter w(out);
  w.text("id", id);
  w.text("name", name);
  w.text("description", description);
  w.text("color", color);
  w.text("status", status);
  w.text("created_at", created_at);
  w.text("updated_at", updated_at);
  w.text("template_id", template_id);
  w.text("workspace_id", workspace_id);
  w.close();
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
  static constexpr std::string_view kColumns[] = {"id",    "name",       "description",
                                                  "color", "created_at", "updated_at"};
  const RowByName r(row, kColumns);
  Workspace w;
  std::optional<Error> failure;
  // Assigning the views to std::string members copies the bytes, so the workspace stays valid
  // after the statement steps on.
  take(r.text(0), w.id, failure) && take(r.text(1), w.name, failure) &&
      take(r.optional_text(2), w.description, failure) && take(r.text(3), w.color, failure) &&
      take(r.text(4), w.created_at, failure) && take(r.text(5), w.updated_at, failure);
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
  // There is no template_id among the keys, so this request cannot change a project's template.
  // Status has its own reader because a name has to become an enumerator.
  UpdateProjectRequest r;
  return json::decoded(
      r, json::read_record(value, "UpdateProjectRequest",
                           {json::field("name", r.name), json::field("description", r.description),
                            json::field("color", r.color), json::field("status", r.status, read_project_status),
                            json::field("workspace_id", r.workspace_id)}));
}

Result<MoveProjectRequest> MoveProjectRequest::deserialize(const json::Value& value) {
  // An empty workspace_id is itself an instruction here, to detach the project, whereas in
  // UpdateProjectRequest it means no change.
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
