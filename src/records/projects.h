#pragma once
// Projects, workspaces, the project status and the requests that create and change them.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

struct sqlite3_stmt;

namespace gleanary::records {

class RowByName;

enum class ProjectStatus { Draft, Active, Completed, Archived };

// "draft", "active", "completed", "archived".
std::string_view to_string(ProjectStatus status);
// Exact match, else "unknown variant `{}`, expected one of `draft`, `active`, ...".
Result<ProjectStatus> project_status_from_text(std::string_view text);
// A variant text or a one-member object {"archived":null}.
Result<ProjectStatus> read_project_status(const json::Value& value);

struct Project {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string color;
  std::string status;  // as stored, one of the ProjectStatus texts
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> template_id;
  std::optional<std::string> workspace_id;  // none: standalone

  json::Value to_json() const;
  std::string serialize() const;
  // The nine `projects` columns, found by name.
  static Result<Project> from_row(sqlite3_stmt* row);
};

// A `projects` row as views into the statement's current row (valid until its next step), so
// a list answer is written from the cells without copying them first.
struct ProjectRow {
  std::string_view id;
  std::string_view name;
  std::optional<std::string_view> description;
  std::string_view color;
  std::string_view status;
  std::string_view created_at;
  std::string_view updated_at;
  std::optional<std::string_view> template_id;
  std::optional<std::string_view> workspace_id;

  // The nine column names, for a RowByName made once per statement.
  static std::span<const std::string_view> columns();
  // Reads as Project::from_row does, with the same failures.
  static Result<ProjectRow> read(const RowByName& row);
  // Appends the bytes json::write(Project::to_json()) gives for the same row.
  void write_json(std::string& out) const;
};

struct Workspace {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string color;
  std::string created_at;
  std::string updated_at;

  json::Value to_json() const;
  std::string serialize() const;
  // The six `workspaces` columns, found by name.
  static Result<Workspace> from_row(sqlite3_stmt* row);
};

struct CreateProjectRequest {
  std::string name;
  std::optional<std::string> description;
  std::string color;
  std::optional<std::string> template_id;
  std::optional<std::string> workspace_id;

  static Result<CreateProjectRequest> deserialize(const json::Value& value);
};

// Absent fields leave the stored value unchanged.
struct UpdateProjectRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<ProjectStatus> status;
  std::optional<std::string> workspace_id;

  static Result<UpdateProjectRequest> deserialize(const json::Value& value);
};

struct MoveProjectRequest {
  std::optional<std::string> workspace_id;  // none: make the project standalone

  static Result<MoveProjectRequest> deserialize(const json::Value& value);
};

struct CreateWorkspaceRequest {
  std::string name;
  std::optional<std::string> description;
  std::string color;

  static Result<CreateWorkspaceRequest> deserialize(const json::Value& value);
};

struct UpdateWorkspaceRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;

  static Result<UpdateWorkspaceRequest> deserialize(const json::Value& value);
};

}  // namespace gleanary::records
