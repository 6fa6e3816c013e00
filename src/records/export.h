#pragma once
// The project export document and the request that imports one as a new project.
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::records {

struct ProjectExportData {
  std::string name;
  std::optional<std::string> description;
  std::string color;
  std::optional<std::string> template_id;

  json::Value to_json() const;
  static Result<ProjectExportData> deserialize(const json::Value& value);
};

struct BlockExportData {
  std::string block_id;
  std::string block_type;
  std::string title;
  std::string description;
  double position_x = 0;
  double position_y = 0;
  json::Value config;  // the configuration as a structured value (null kept as null)

  json::Value to_json() const;
  static Result<BlockExportData> deserialize(const json::Value& value);
};

struct ConnectionExportData {
  std::string from_block_id;
  std::string from_connector_id;
  std::string to_block_id;
  std::string to_connector_id;

  json::Value to_json() const;
  static Result<ConnectionExportData> deserialize(const json::Value& value);
};

struct ProjectExport {
  std::string version;      // "1.0.0" when written; never checked when read
  std::string exported_at;
  ProjectExportData project;
  std::vector<BlockExportData> blocks;
  std::vector<ConnectionExportData> connections;

  json::Value to_json() const;
  std::string serialize() const;
  static Result<ProjectExport> deserialize(const json::Value& value);
};

struct ImportProjectRequest {
  ProjectExport project_export;
  std::optional<std::string> new_project_name;  // none: "{name} (Imported)"
  std::optional<std::string> workspace_id;      // none: standalone

  static Result<ImportProjectRequest> deserialize(const json::Value& value);
};

}  // namespace gleanary::records
