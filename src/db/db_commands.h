#pragma once
// The 23 database commands behind the page's project, workspace, canvas, export and run
// calls. Arguments arrive decoded; each command takes the pool's lease before its first
// statement and drops it after its last, then answers compact JSON text, or the database
// layer's error text unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/pool.h"
#include "json/value.h"
#include "records/canvas.h"
#include "records/export.h"
#include "records/projects.h"
#include "records/runs.h"

namespace gleanary::db::commands {

Result<std::string> get_project(DbPool& db, const std::string& id);
Result<std::string> get_all_projects(DbPool& db);
Result<std::string> get_projects_by_workspace(DbPool& db, const std::string& workspace_id);
Result<std::string> get_standalone_projects(DbPool& db);
Result<std::string> create_project(DbPool& db, const records::CreateProjectRequest& request);
Result<std::string> update_project(DbPool& db, const std::string& id,
                                   const records::UpdateProjectRequest& request);
Result<std::string> move_project(DbPool& db, const std::string& id,
                                 const records::MoveProjectRequest& request);
Result<std::string> delete_project(DbPool& db, const std::string& id);

Result<std::string> create_workspace(DbPool& db, const records::CreateWorkspaceRequest& request);
Result<std::string> get_all_workspaces(DbPool& db);
Result<std::string> get_workspace(DbPool& db, const std::string& id);
Result<std::string> update_workspace(DbPool& db, const std::string& id,
                                     const records::UpdateWorkspaceRequest& request);
Result<std::string> delete_workspace(DbPool& db, const std::string& id, bool delete_projects);

Result<std::string> get_project_with_details(DbPool& db, const std::string& id);
// Blocks of a save that may keep their configuration only as the project already stores it
// for the same block id (one an earlier build let in past today's limits); any other refuses
// the whole save with `refusal` before anything is written.
struct StoredConfigsOnly {
  std::vector<const records::ProjectBlock*> blocks;
  Error refusal;
};
Result<std::string> save_project_canvas(DbPool& db, const std::string& project_id,
                                        const std::vector<records::ProjectBlock>& blocks,
                                        const std::vector<records::ProjectConnection>& connections,
                                        const StoredConfigsOnly& stored_only = {});

Result<std::string> export_project(DbPool& db, const std::string& project_id);
Result<std::string> import_project(DbPool& db, const records::ImportProjectRequest& request);

Result<std::string> create_run_record(DbPool& db, const records::CreateRunRecordRequest& request);
Result<std::string> update_run_record(DbPool& db, const std::string& run_id,
                                      const std::string& status, std::int64_t duration,
                                      std::int64_t records_extracted,
                                      const std::optional<std::string>& error_message,
                                      const std::vector<records::OutputFile>& output_files,
                                      const records::RunMetadata& metadata);
Result<std::string> get_project_run_history(DbPool& db, const std::string& project_id);
Result<std::string> create_test_run_records(DbPool& db, const std::string& project_id);

Result<std::string> store_run_scraped_data(DbPool& db, const std::string& run_id,
                                           const json::Value& data);
Result<std::string> get_run_scraped_data(DbPool& db, const std::string& run_id);

}  // namespace gleanary::db::commands
