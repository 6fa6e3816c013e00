#include "db/workspace_store.h"

#include "common/time.h"
#include "common/uuid.h"
#include "db/bound_statement.h"
#include "db/row_reading.h"

namespace gleanary::db {
namespace {

using records::Workspace;

constexpr std::string_view kSelectById =
    "SELECT id, name, description, color, created_at, updated_at FROM workspaces WHERE id = ?1";
constexpr std::string_view kSelectAll =
    "SELECT id, name, description, color, created_at, updated_at FROM workspaces "
    "ORDER BY updated_at DESC";
constexpr std::string_view kInsert =
    "\n            INSERT INTO workspaces (id, name, description, color, created_at, updated_at)"
    "\n            VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n            ";
constexpr std::string_view kDeleteProjects = "DELETE FROM projects WHERE workspace_id = ?1";
constexpr std::string_view kReleaseProjects =
    "UPDATE projects SET workspace_id = NULL WHERE workspace_id = ?1";
constexpr std::string_view kDelete = "DELETE FROM workspaces WHERE id = ?1";

}  // namespace

Result<std::optional<Workspace>> get_workspace_by_id(Connection& db, const std::string& id) {
  auto statement = prepare_bound(db, kSelectById, {std::string_view(id)});
  if (!statement) return std::move(statement).take_error();
  return read_one_row<Workspace>(*statement, &Workspace::from_row);
}

Result<std::vector<Workspace>> list_all_workspaces(Connection& db) {
  auto statement = prepare_bound(db, kSelectAll, {});
  if (!statement) return std::move(statement).take_error();
  return read_all_rows<Workspace>(*statement, &Workspace::from_row);
}

Result<Workspace> insert_workspace(Connection& db,
                                   const records::CreateWorkspaceRequest& request) {
  Workspace workspace;
  workspace.id = new_uuid_v4();
  workspace.name = request.name;
  workspace.description = request.description;
  workspace.color = request.color;
  workspace.created_at = now_rfc3339();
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
  const std::string time = now_rfc3339();
  // Clauses come only from this fixed list, in this order; values are bound, never spliced.
  std::vector<std::string_view> clauses;
  std::vector<SqlValue> values;
  if (request.name) {
    clauses.push_back("name = ?");
    values.emplace_back(std::string_view(*request.name));
  }
  if (request.description) {
    clauses.push_back("description = ?");
    values.emplace_back(std::string_view(*request.description));
  }
  if (request.color) {
    clauses.push_back("color = ?");
    values.emplace_back(std::string_view(*request.color));
  }
  if (!clauses.empty()) {
    clauses.push_back("updated_at = ?");
    values.emplace_back(std::string_view(time));
    values.emplace_back(std::string_view(id));
    std::string sql = "UPDATE workspaces SET ";
    for (std::size_t i = 0; i < clauses.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += clauses[i];
    }
    sql += " WHERE id = ?";
    if (auto updated = execute(db, sql, values); !updated) return std::move(updated).take_error();
  }
  return get_workspace_by_id(db, id);
}

Result<bool> delete_workspace_rows(Connection& db, const std::string& id, bool delete_projects) {
  auto transaction = Transaction::begin(db);
  if (!transaction) return std::move(transaction).take_error();
  auto projects =
      execute(db, delete_projects ? kDeleteProjects : kReleaseProjects, {std::string_view(id)});
  if (!projects) return std::move(projects).take_error();
  auto deleted = execute(db, kDelete, {std::string_view(id)});
  if (!deleted) return std::move(deleted).take_error();
  if (auto committed = transaction->commit(); !committed) {
    return std::move(committed).take_error();
  }
  return *deleted != 0;
}

}  // namespace gleanary::db
