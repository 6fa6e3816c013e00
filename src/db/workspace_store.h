#pragma once
// The workspaces table. Every function runs on the connection of a lease the calling
// command already holds.
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/sqlite.h"
#include "records/projects.h"

namespace gleanary::db {

Result<std::optional<records::Workspace>> get_workspace_by_id(Connection& db,
                                                              const std::string& id);
Result<std::vector<records::Workspace>> list_all_workspaces(Connection& db);

// A new workspace with a new id and one time for both time columns, as inserted.
Result<records::Workspace> insert_workspace(Connection& db,
                                            const records::CreateWorkspaceRequest& request);

// Writes only the fields present, with a new `updated_at`; nothing when none is present.
Result<std::optional<records::Workspace>> update_workspace_row(
    Connection& db, const std::string& id, const records::UpdateWorkspaceRequest& request);

// In one transaction: deletes the workspace's projects (or makes them standalone), then the
// workspace. Answers whether a workspace row was deleted.
Result<bool> delete_workspace_rows(Connection& db, const std::string& id, bool delete_projects);

}  // namespace gleanary::db
