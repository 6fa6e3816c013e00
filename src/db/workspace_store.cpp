/*
 * Reads and writes workspace rows through fixed SQL with numbered parameters. Inserting returns
 * the record it built, while updating reads the row back afterwards. Deleting opens its own
 * transaction, so it must not be called while one is already open on the same connection; the
 * other functions open none.
 */
#include "db/workspace_store.h"

#include "common/time.h"
#include "common/uuid.h"
#include "db/bound_statement.h"
#include "db/field_update.h"
#include "db/row_reading.h"

namespace gleanary::db {
namespace {

using records::Workspace;

// Both selects list the same columns in the same order, as both feed Workspace::from_row.
constexpr std::string_view kSelectById =
    "SELECT id, name, description, color, created_at, updated_at FROM workspaces WHERE id = ?1";
constexpr std::string_view kSelectAll =
    "SELECT id, name, description, color, created_at, updated_at FROM workspaces "
    "ORDER BY updated_at DESC";
// The parameters follow the column list, and insert_workspace passes its values in this order.
constexpr std::string_view kInsert =
    "\n            INSERT INTO workspaces (id, name, description, color, created_at, updated_at)"
    "\n            VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n            ";
constexpr std::string_view kDeleteProjects = "DELETE FROM projects WHERE workspace_id = ?1";
// Keeps the project rows and only clears their link to the workspace.
constexpr std::string_view kReleaseProjects =
    "UPDATE projects SET workspace_id = NULL WHERE workspace_id = ?1";
constexpr std::string_view kDelete = "DELETE FROM workspaces WHERE id = ?1";

}  // namespace

Result<std::optional<Workspace>> get_workspace_by_id(Connection& db, const std::string& id) {
  return select_one<Workspace>(db, kSelectById, {std::string_view(id)}, &Workspace::from_row);
}

Result<std::vector<Workspace>> list_all_workspaces(Connection& db) {
  return select_all<Workspace>(db, kSelectAll, {}, &Workspace::from_row);
}

Result<Workspace> insert_workspace(Connection& db,
                                   const records::CreateWorkspaceRequest& request) {
  Workspace workspace;
  workspace.id = new_uuid_v4();
  workspace.name = request.name;
  workspace.description = request.description;
  workspace.color = request.color;
  workspace.created_at = now_rfc3339();
  // Copied rather than asked for again, because a second clock reading could differ and make a new
  // row look edited.
  workspace.updated_at = workspace.created_at;
  auto inserted =
      execute(db, kInsert,
              {std::string_view(workspace.id), std::string_view(workspace.name),
               text_or_null(workspace.description), std::string_view(workspace.color),
               std::string_view(workspace.created_at), std::string_view(workspace.updated_at)});
  if (!inserted) return std::move(inserted).take_error();
  return workspace;
}

Result<std::optional<Workspace>> update_workspace_row(
    Connection& db, const std::string& id, const records::UpdateWorkspaceRequest& request) {
  // An absent field leaves its column alone, while a present empty string is written. The views
  // point into `request`, which outlives the run below.
  FieldUpdate update;
  if (request.name) update.set("name", std::string_view(*request.name));
  if (request.description) update.set("description", std::string_view(*request.description));
  if (request.color) update.set("color", std::string_view(*request.color));
  if (auto updated = update.run(db, "workspaces", id); !updated) {
    return std::move(updated).take_error();
  }
  // Read back because the request holds only the changed fields; the caller gets the full row with
  // its stored times.
  return get_workspace_by_id(db, id);
}

Result<bool> delete_workspace_rows(Connection& db, const std::string& id, bool delete_projects) {
  // Each early return below destroys the uncommitted transaction, which rolls back, so projects
  // are not deleted or released when removing the workspace fails.
  auto transaction = Transaction::begin(db);
  if (!transaction) return std::move(transaction).take_error();
  // Projects go first, so that no project refers to a workspace that is already gone.
  auto projects =
      execute(db, delete_projects ? kDeleteProjects : kReleaseProjects, {std::string_view(id)});
  if (!projects) return std::move(projects).take_error();
  auto deleted = execute(db, kDelete, {std::string_view(id)});
  if (!deleted) return std::move(deleted).take_error();
  if (auto committed = transaction->commit(); !committed) {
    return std::move(committed).take_error();
  }
  // An unknown id is not an error: the transaction still commits and the answer is false.
  return *deleted != 0;
}

}  // namespace gleanary::db
