#pragma once
// The projects table: one row per project. Every function runs on the connection of a lease
// the calling command already holds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/sqlite.h"
#include "records/projects.h"

namespace gleanary::db {

// The fields of a new project row; `create_project` and the import both insert through it.
struct NewProject {
  std::string name;
  std::optional<std::string> description;
  std::string color;
  std::optional<std::string> template_id;
  std::optional<std::string> workspace_id;
};

Result<std::optional<records::Project>> get_project_by_id(Connection& db, const std::string& id);

// The lists answer the compact JSON array of the rows, newest `updated_at` first, written
// straight from the rows.
Result<std::string> list_all_projects_json(Connection& db);
Result<std::string> list_projects_by_workspace_json(Connection& db, const std::string& workspace_id);
Result<std::string> list_standalone_projects_json(Connection& db);

// Stores a new "draft" project with a new id and one time for both time columns; answers
// the row as inserted, without reading it back.
Result<records::Project> insert_project(Connection& db, const NewProject& project);

// Writes only the fields present in `request`, with a new `updated_at`; nothing at all when
// none is present. Answers the row as stored afterwards, or none.
Result<std::optional<records::Project>> update_project_row(
    Connection& db, const std::string& id, const records::UpdateProjectRequest& request);

// Puts the project into `workspace_id`, or makes it standalone when that is none.
Result<std::optional<records::Project>> move_project_row(
    Connection& db, const std::string& id, const std::optional<std::string>& workspace_id);

// Answers the number of project rows deleted (0 or 1); the schema cascades the rest.
Result<std::int64_t> delete_project_row(Connection& db, const std::string& id);

}  // namespace gleanary::db
