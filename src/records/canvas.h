#pragma once
// A project's canvas: stored blocks and the connections between their connectors.
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "records/canvas_parts.h"
#include "records/projects.h"

struct sqlite3_stmt;

namespace gleanary::records {

// Keys in order: id, project_id, the block fields, config, created_at, updated_at.
struct ProjectBlock : BlockFields {
  std::string id;
  std::string project_id;
  std::string config;  // the configuration's JSON text, carried unparsed
  std::string created_at;
  std::string updated_at;

  json::Value to_json() const;
  std::string serialize() const;
  static Result<ProjectBlock> deserialize(const json::Value& value);
  // All `project_blocks` columns in table order, read by position.
  static Result<ProjectBlock> from_row(sqlite3_stmt* row);
};

// Keys in order: id, project_id, the connection ends, created_at.
struct ProjectConnection : ConnectionEnds {
  std::string id;
  std::string project_id;
  std::string created_at;

  json::Value to_json() const;
  std::string serialize() const;
  static Result<ProjectConnection> deserialize(const json::Value& value);
  // All `project_connections` columns in table order, read by position.
  static Result<ProjectConnection> from_row(sqlite3_stmt* row);
};

struct ProjectWithDetails {
  Project project;
  std::vector<ProjectBlock> blocks;
  std::vector<ProjectConnection> connections;

  json::Value to_json() const;
  // The bytes json::write(to_json()) gives, written straight from the fields: a canvas holding
  // megabytes of text is copied once into the answer rather than through a Value as well.
  std::string serialize() const;
};

}  // namespace gleanary::records
