/*
 * Turns a stored project into a portable record, and such a record back into a new project. Export
 * loads the project with its canvas, leaves row ids, project ids and row times behind, and parses
 * each configuration text into JSON. Import goes the other way: it inserts the project first,
 * because the canvas rows need its id, then builds the rows with fresh ids and writes them. Both
 * work on the caller's connection, and import must be called with no transaction open.
 */
#include "db/export_store.h"

#include "common/time.h"
#include "common/uuid.h"
#include "db/canvas_store.h"
#include "db/project_store.h"
#include "json/text_parser.h"
#include "json/writer.h"

namespace gleanary::db {
namespace {

constexpr const char* kExportVersion = "1.0.0";

// The stored configuration text as a JSON value; text that does not parse becomes {}.
json::Value config_value(const std::string& text) {
  auto value = json::parse_text(text);
  if (!value) return json::Value::object();
  return std::move(*value);
}

records::BlockExportData export_block(const records::ProjectBlock& block) {
  // The cast keeps only the shared base part of the row, which drops its id, project id and times.
  // The configuration is passed separately because its type changes from text to JSON.
  return {static_cast<const records::BlockFields&>(block), config_value(block.config)};
}

records::ConnectionExportData export_connection(const records::ProjectConnection& connection) {
  return {static_cast<const records::ConnectionEnds&>(connection)};
}

// A name in the request wins as given, even an empty one; otherwise "Sales" becomes "Sales
// (Imported)".
std::string imported_name(const records::ImportProjectRequest& request) {
  if (request.new_project_name) return *request.new_project_name;
  return request.project_export.project.name + " (Imported)";
}

records::ProjectBlock imported_block(const records::BlockExportData& block,
                                     const std::string& project_id, const std::string& time) {
  records::ProjectBlock row;
  row.id = new_uuid_v4();
  row.project_id = project_id;
  // Assigns the base part alone, so the ids set above stay as they are.
  static_cast<records::BlockFields&>(row) = block;
  // The text is written anew from the JSON value, so its spacing can differ from the source
  // block's: `{ "a": 1 }` comes back as `{"a":1}`.
  row.config = json::write(block.config);
  row.created_at = time;
  row.updated_at = time;
  return row;
}

records::ProjectConnection imported_connection(const records::ConnectionExportData& connection,
                                               const std::string& project_id,
                                               const std::string& time) {
  records::ProjectConnection row;
  row.id = new_uuid_v4();
  row.project_id = project_id;
  static_cast<records::ConnectionEnds&>(row) = connection;
  row.created_at = time;
  return row;
}

}  // namespace

Result<std::optional<records::ProjectExport>> build_project_export(Connection& db,
                                                                   const std::string& project_id) {
  auto details = load_project_details(db, project_id);
  if (!details) return std::move(details).take_error();
  // Success with nothing in it: the caller can tell a missing project from a failed read.
  if (!*details) return std::optional<records::ProjectExport>{};
  const auto& project = (*details)->project;
  records::ProjectExport exported;
  exported.version = kExportVersion;
  exported.exported_at = now_rfc3339();
  exported.project = {project.name, project.description, project.color, project.template_id};
  for (const auto& block : (*details)->blocks) exported.blocks.push_back(export_block(block));
  for (const auto& connection : (*details)->connections) {
    exported.connections.push_back(export_connection(connection));
  }
  return std::optional<records::ProjectExport>(std::move(exported));
}

Result<records::Project> import_project_export(Connection& db,
                                               const records::ImportProjectRequest& request) {
  const auto& source = request.project_export;
  // One transaction for the project row and its canvas, so a failed canvas write never
  // leaves an empty project behind.
  auto transaction = Transaction::begin(db);
  if (!transaction) return std::move(transaction).take_error();
  NewProject fields{imported_name(request), source.project.description, source.project.color,
                    source.project.template_id, request.workspace_id};
  // From here on, an early return leaves the transaction uncommitted, so the inserted project row
  // is not kept.
  auto project = insert_project(db, fields);
  if (!project) return project;

  // Read once, so every block and connection of the copy carries the same time.
  const std::string canvas_time = now_rfc3339();
  std::vector<records::ProjectBlock> blocks;
  blocks.reserve(source.blocks.size());
  for (const auto& block : source.blocks) {
    blocks.push_back(imported_block(block, project->id, canvas_time));
  }
  std::vector<records::ProjectConnection> connections;
  connections.reserve(source.connections.size());
  for (const auto& connection : source.connections) {
    connections.push_back(imported_connection(connection, project->id, canvas_time));
  }
  // `replace_project_canvas` would begin a second transaction inside this one.
  if (auto written = write_project_canvas(db, project->id, blocks, connections); !written) {
    return std::move(written).take_error();
  }
  if (auto committed = transaction->commit(); !committed) {
    return std::move(committed).take_error();
  }
  return project;
}

}  // namespace gleanary::db
