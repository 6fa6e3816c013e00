/*
 * Reads and writes project rows through SQL statements with bound values. The list functions
 * differ only in their SELECT and pass through list_json, which yields JSON text, while the
 * single-row functions build a Project. An update or a move writes first and then reads the row
 * back by id, so an unknown id ends as an empty optional and not as an error. No transaction is
 * opened here: the write and the read-back belong together only because the caller holds the lease
 * on the connection throughout.
 */
#include "db/project_store.h"

#include "common/time.h"
#include "common/uuid.h"
#include "db/bound_statement.h"
#include "db/field_update.h"
#include "db/row_reading.h"

namespace gleanary::db {
namespace {

using records::Project;

// The four SELECTs repeat the same nine columns, read by Project::from_row here and by
// records::ProjectRow in the lists. A column added for either reader has to go into each statement
// that feeds it.
constexpr std::string_view kSelectById =
    "SELECT id, name, description, color, status, created_at, updated_at, template_id, "
    "workspace_id FROM projects WHERE id = ?1";
// The times are stored as the text now_rfc3339 gives, so this is a comparison of texts and matches
// time order only while all rows use one format and offset. Rows with equal times come in no fixed
// order.
constexpr std::string_view kSelectAll =
    "SELECT id, name, description, color, status, created_at, updated_at, template_id, "
    "workspace_id FROM projects ORDER BY updated_at DESC";
constexpr std::string_view kSelectByWorkspace =
    "SELECT id, name, description, color, status, created_at, updated_at, template_id, "
    "workspace_id FROM projects WHERE workspace_id = ?1 ORDER BY updated_at DESC";
// Needs its own statement: in SQL `workspace_id = NULL` is never true, so binding a null to the
// statement above would find nothing.
constexpr std::string_view kSelectStandalone =
    "SELECT id, name, description, color, status, created_at, updated_at, template_id, "
    "workspace_id FROM projects WHERE workspace_id IS NULL ORDER BY updated_at DESC";
// The numbers ?1 to ?9 follow the order of the value list in insert_project; both must change
// together.
constexpr std::string_view kInsert =
    "\n            INSERT INTO projects (id, name, description, color, status, created_at, "
    "updated_at, template_id, workspace_id)"
    "\n            VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)\n            ";
// Sets the time even when the workspace stays the same, so a moved project comes first in the
// lists.
constexpr std::string_view kMove =
    "UPDATE projects SET workspace_id = ?1, updated_at = ?2 WHERE id = ?3";
// The cascade to dependent rows works only with foreign keys on, a setting of each connection that
// open_pool_connection makes.
constexpr std::string_view kDelete = "DELETE FROM projects WHERE id = ?1";

Result<std::string> list_json(Connection& db, std::string_view sql,
                              const std::vector<SqlValue>& values) {
  return select_json_array<records::ProjectRow>(db, sql, values);
}

}  // namespace

Result<std::optional<Project>> get_project_by_id(Connection& db, const std::string& id) {
  return select_one<Project>(db, kSelectById, {std::string_view(id)}, &Project::from_row);
}

Result<std::string> list_all_projects_json(Connection& db) { return list_json(db, kSelectAll, {}); }

Result<std::string> list_projects_by_workspace_json(Connection& db, const std::string& workspace_id) {
  return list_json(db, kSelectByWorkspace, {std::string_view(workspace_id)});
}

Result<std::string> list_standalone_projects_json(Connection& db) {
  return list_json(db, kSelectStandalone, {});
}

Result<Project> insert_project(Connection& db, const NewProject& fields) {
  Project project;
  project.id = new_uuid_v4();
  project.name = fields.name;
  project.description = fields.description;
  project.color = fields.color;
  project.status = std::string(records::to_string(records::ProjectStatus::Draft));
  project.created_at = now_rfc3339();
  // Copied, not taken from the clock again, so a project that was never changed has two identical
  // times.
  project.updated_at = project.created_at;
  project.template_id = fields.template_id;
  project.workspace_id = fields.workspace_id;
  auto inserted = execute(db, kInsert,
                          {std::string_view(project.id), std::string_view(project.name),
                           text_or_null(project.description), std::string_view(project.color),
                           std::string_view(project.status), std::string_view(project.created_at),
                           std::string_view(project.updated_at), text_or_null(project.template_id),
                           text_or_null(project.workspace_id)});
  if (!inserted) return std::move(inserted).take_error();
  return project;
}

Result<std::optional<Project>> update_project_row(Connection& db, const std::string& id,
                                                  const records::UpdateProjectRequest& request) {
  // Declared outside the `if` below so that the view given to `set` still points at live text when
  // `run` executes the statement.
  std::string status_text;
  FieldUpdate update;
  if (request.name) update.set("name", std::string_view(*request.name));
  if (request.description) update.set("description", std::string_view(*request.description));
  if (request.color) update.set("color", std::string_view(*request.color));
  if (request.status) {
    status_text = std::string(records::to_string(*request.status));
    update.set("status", std::string_view(status_text));
  }
  // A missing field leaves its column alone, so this path can't take a project out of its
  // workspace; move_project_row with no workspace does that.
  if (request.workspace_id) update.set("workspace_id", std::string_view(*request.workspace_id));
  if (auto updated = update.run(db, "projects", id); !updated) {
    return std::move(updated).take_error();
  }
  // Also reached when the request was empty and nothing was written; the answer is then the row as
  // it already was.
  return get_project_by_id(db, id);
}

Result<std::optional<Project>> move_project_row(Connection& db, const std::string& id,
                                                const std::optional<std::string>& workspace_id) {
  const std::string time = now_rfc3339();
  auto moved =
      execute(db, kMove, {text_or_null(workspace_id), std::string_view(time), std::string_view(id)});
  if (!moved) return std::move(moved).take_error();
  return get_project_by_id(db, id);
}

Result<std::int64_t> delete_project_row(Connection& db, const std::string& id) {
  return execute(db, kDelete, {std::string_view(id)});
}

}  // namespace gleanary::db
