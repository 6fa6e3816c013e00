// Project, workspace and canvas commands.

#include <fmt/format.h>

#include "db/canvas_store.h"
#include "db/command_answers.h"
#include "db/db_commands.h"
#include "db/project_store.h"
#include "db/workspace_store.h"
#include "logging/console.h"

namespace gleanary::db::commands {
using logging::console_line;

// ---- projects ----

Result<std::string> get_project(DbPool& db, const std::string& id) {
  return answer(with_lease(db, [&](Connection& c) { return get_project_by_id(c, id); }));
}

Result<std::string> get_all_projects(DbPool& db) {
  // The store function returns finished JSON text, so it bypasses `answer`, which would call
  // `to_json` on its result. The same holds for the next two commands.
  return with_lease(db, [&](Connection& c) { return list_all_projects_json(c); });
}

Result<std::string> get_projects_by_workspace(DbPool& db, const std::string& workspace_id) {
  return with_lease(db,
                    [&](Connection& c) { return list_projects_by_workspace_json(c, workspace_id); });
}

Result<std::string> get_standalone_projects(DbPool& db) {
  return with_lease(db, [&](Connection& c) { return list_standalone_projects_json(c); });
}

Result<std::string> create_project(DbPool& db, const records::CreateProjectRequest& request) {
  // Filled by position: name, description, color, template id, workspace id.
  // `import_project_export` fills the struct in the same order, so a change to its fields has to
  // be carried into both.
  NewProject fields{request.name, request.description, request.color, request.template_id,
                    request.workspace_id};
  return answer(with_lease(db, [&](Connection& c) { return insert_project(c, fields); }));
}

Result<std::string> update_project(DbPool& db, const std::string& id,
                                   const records::UpdateProjectRequest& request) {
  return answer(with_lease(db, [&](Connection& c) { return update_project_row(c, id, request); }));
}

Result<std::string> move_project(DbPool& db, const std::string& id,
                                 const records::MoveProjectRequest& request) {
  return answer(with_lease(
      db, [&](Connection& c) { return move_project_row(c, id, request.workspace_id); }));
}

// An id that matches no row is not an error: a count of 0 answers false, a count of 1 answers
// true.
Result<std::string> delete_project(DbPool& db, const std::string& id) {
  auto deleted = with_lease(db, [&](Connection& c) -> Result<std::int64_t> {
    // Both lines are written while the lock is held.
    console_line(fmt::format("Attempting to delete project with id: {}", id));
    auto rows = delete_project_row(c, id);
    if (rows) console_line(fmt::format("Delete project result: {} rows affected", *rows));
    return rows;
  });
  if (!deleted) return std::move(deleted).take_error();
  return bool_answer(*deleted > 0);
}

// ---- workspaces ----

Result<std::string> create_workspace(DbPool& db, const records::CreateWorkspaceRequest& request) {
  return answer(with_lease(db, [&](Connection& c) { return insert_workspace(c, request); }));
}

Result<std::string> get_all_workspaces(DbPool& db) {
  // These records are copied out as a vector under the lease and encoded once it is dropped,
  // unlike the project lists, whose text is built inside it.
  return answer_list(with_lease(db, [&](Connection& c) { return list_all_workspaces(c); }));
}

Result<std::string> get_workspace(DbPool& db, const std::string& id) {
  return answer(with_lease(db, [&](Connection& c) { return get_workspace_by_id(c, id); }));
}

Result<std::string> update_workspace(DbPool& db, const std::string& id,
                                     const records::UpdateWorkspaceRequest& request) {
  return answer(
      with_lease(db, [&](Connection& c) { return update_workspace_row(c, id, request); }));
}

Result<std::string> delete_workspace(DbPool& db, const std::string& id, bool delete_projects) {
  auto deleted = with_lease(
      db, [&](Connection& c) { return delete_workspace_rows(c, id, delete_projects); });
  if (!deleted) return std::move(deleted).take_error();
  return bool_answer(*deleted);
}

// ---- canvas ----

Result<std::string> get_project_with_details(DbPool& db, const std::string& id) {
  // Two levels are told apart here: a failed read is an error, while an empty optional inside a
  // good result means no such project and answers null.
  auto details = with_lease(db, [&](Connection& c) { return load_project_details(c, id); });
  if (!details) return std::move(details).take_error();
  return *details ? (*details)->serialize() : null_answer();
}

namespace {

// Looks up each listed block by `project_id` and its block id and stops at the first that fails:
// with A stored as given and B changed, B yields the refusal and a following C is not read. A
// failed read returns its own error instead of `refusal`. An empty list, the default, passes. The
// list holds bare pointers, so the caller's blocks must outlive the call.
Status check_stored_configs(Connection& c, const std::string& project_id,
                            const StoredConfigsOnly& stored_only) {
  for (const records::ProjectBlock* block : stored_only.blocks) {
    auto held = holds_block_config(c, project_id, block->block_id, block->config);
    if (!held) return std::move(held).take_error();
    if (!*held) return stored_only.refusal;
  }
  return {};
}

}  // namespace

Result<std::string> save_project_canvas(
    DbPool& db, const std::string& project_id, const std::vector<records::ProjectBlock>& blocks,
    const std::vector<records::ProjectConnection>& connections,
    const StoredConfigsOnly& stored_only) {
  auto saved = with_lease(db, [&](Connection& c) -> Status {
    // This has to precede the replacement, which deletes the stored rows the check compares
    // against. Both run under one lease, so the lock is not given up between checking and writing.
    if (auto kept = check_stored_configs(c, project_id, stored_only); !kept) return kept;
    return replace_project_canvas(c, project_id, blocks, connections);
  });
  if (!saved) return std::move(saved).take_error();
  return null_answer();
}

}  // namespace gleanary::db::commands
