#pragma once
// The project export document and the request that imports one as a new project.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/text_parser.h"
#include "json/value.h"
#include "records/canvas_parts.h"

namespace gleanary::records {

struct ProjectExportData {
  std::string name;
  std::optional<std::string> description;
  std::string color;
  std::optional<std::string> template_id;

  json::Value to_json() const;
  static Result<ProjectExportData> deserialize(const json::Value& value);
};

// How deep a block's configuration may nest to travel through an export and back: an import
// request holds it four levels below its argument (request, export, blocks, block), and the
// argument as a whole nests at most json::kMaxNesting levels.
inline constexpr int kMaxConfigNesting = json::kMaxNesting - 4;

// Refuses, with the reader's "recursion limit exceeded", a configuration text that is JSON
// nested deeper than kMaxConfigNesting: stored, it would be exported as {} or not imported
// again. Any other text passes, JSON or not.
Status check_config_nesting(std::string_view config);

// Keys in order: the block fields, config.
struct BlockExportData : BlockFields {
  json::Value config;  // the configuration as a structured value (null kept as null)

  json::Value to_json() const;
  static Result<BlockExportData> deserialize(const json::Value& value);
};

struct ConnectionExportData : ConnectionEnds {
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
