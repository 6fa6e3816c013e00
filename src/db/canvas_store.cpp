/*
 * Stores and loads a project's canvas, meaning its blocks and the connections between them. Saving
 * replaces the whole set: old rows are deleted, the given ones inserted and the project's update
 * time set. write_project_canvas does these steps, and replace_project_canvas wraps them in a
 * transaction so they take effect together. Loading gathers the project and both row lists into
 * one record.
 */
#include "db/canvas_store.h"

#include "common/time.h"
#include "db/bound_statement.h"
#include "db/project_store.h"
#include "db/row_reading.h"

namespace gleanary::db {
namespace {

using records::ProjectBlock;
using records::ProjectConnection;

// Both deletes take the project id as their sole parameter, which lets write_project_canvas run
// them in one loop with the same argument list.
constexpr std::string_view kDeleteBlocks = "DELETE FROM project_blocks WHERE project_id = ?1";
constexpr std::string_view kDeleteConnections =
    "DELETE FROM project_connections WHERE project_id = ?1";
// The column list, the numbered parameters and the value list in insert_block must stay in the
// same order; a swap between two text columns would raise no error in binding.
constexpr std::string_view kInsertBlock =
    "\n                INSERT INTO project_blocks"
    "\n                (id, project_id, block_id, block_type, title, description, position_x, "
    "position_y, config, created_at, updated_at)"
    "\n                VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)\n                ";
constexpr std::string_view kInsertConnection =
    "\n                INSERT INTO project_connections"
    "\n                (id, project_id, from_block_id, from_connector_id, to_block_id, "
    "to_connector_id, created_at)"
    "\n                VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n                ";
constexpr std::string_view kTouchProject = "UPDATE projects SET updated_at = ?1 WHERE id = ?2";
// Compares the whole config text as stored, not its parsed content. One matching row settles the
// question, hence the limit.
constexpr std::string_view kHoldsConfig =
    "SELECT 1 FROM project_blocks WHERE project_id = ?1 AND block_id = ?2 AND config = ?3 "
    "LIMIT 1";
// Rows are read by position, so these select every column in table order.
constexpr std::string_view kSelectBlocks =
    "SELECT * FROM project_blocks WHERE project_id = ?1 ORDER BY created_at";
// Rows with the same created_at have no promised order among themselves.
constexpr std::string_view kSelectConnections =
    "SELECT * FROM project_connections WHERE project_id = ?1 ORDER BY created_at";

// The project id comes from the argument, so the rows belong to the project being saved whatever
// the block record says.
Status insert_block(Connection& db, const std::string& project_id, const ProjectBlock& block) {
  auto inserted = execute(
      db, kInsertBlock,
      {std::string_view(block.id), std::string_view(project_id), std::string_view(block.block_id),
       std::string_view(block.block_type), std::string_view(block.title),
       std::string_view(block.description), block.position_x, block.position_y,
       std::string_view(block.config), std::string_view(block.created_at),
       std::string_view(block.updated_at)});
  if (!inserted) return std::move(inserted).take_error();
  return {};
}

Status insert_connection(Connection& db, const std::string& project_id,
                         const ProjectConnection& connection) {
  auto inserted = execute(
      db, kInsertConnection,
      {std::string_view(connection.id), std::string_view(project_id),
       std::string_view(connection.from_block_id), std::string_view(connection.from_connector_id),
       std::string_view(connection.to_block_id), std::string_view(connection.to_connector_id),
       std::string_view(connection.created_at)});
  if (!inserted) return std::move(inserted).take_error();
  return {};
}

}  // namespace

// Opens no transaction itself, so a caller can make it part of a larger one. A failure midway
// returns at once and leaves the earlier deletes and inserts in place, so undoing them is up to
// the caller's transaction.
Status write_project_canvas(Connection& db, const std::string& project_id,
                            const std::vector<ProjectBlock>& blocks,
                            const std::vector<ProjectConnection>& connections) {
  // Deleting first makes the given lists the complete new state: a block missing from them is gone
  // afterwards, and empty lists clear the canvas. It also keeps a re-saved row from meeting its
  // own old copy.
  for (auto sql : {kDeleteBlocks, kDeleteConnections}) {
    if (auto deleted = execute(db, sql, {std::string_view(project_id)}); !deleted) {
      return std::move(deleted).take_error();
    }
  }
  for (const auto& block : blocks) {
    if (auto done = insert_block(db, project_id, block); !done) return done;
  }
  for (const auto& connection : connections) {
    if (auto done = insert_connection(db, project_id, connection); !done) return done;
  }
  const std::string time = now_rfc3339();
  auto touched =
      execute(db, kTouchProject, {std::string_view(time), std::string_view(project_id)});
  // Only a failed statement counts as an error here. An update that matches no project changes 0
  // rows and still passes, because the count is not looked at.
  if (!touched) return std::move(touched).take_error();
  return {};
}

Status replace_project_canvas(Connection& db, const std::string& project_id,
                              const std::vector<ProjectBlock>& blocks,
                              const std::vector<ProjectConnection>& connections) {
  auto transaction = Transaction::begin(db);
  if (!transaction) return std::move(transaction).take_error();
  // Leaving early rolls the transaction back.
  if (auto written = write_project_canvas(db, project_id, blocks, connections); !written) {
    return written;
  }
  // The result of the commit is the result of the save, so a caller sees success only once the
  // commit has succeeded.
  return transaction->commit();
}

Result<bool> holds_block_config(Connection& db, const std::string& project_id,
                                const std::string& block_id, const std::string& config) {
  auto statement = prepare_bound(
      db, kHoldsConfig,
      {std::string_view(project_id), std::string_view(block_id), std::string_view(config)});
  if (!statement) return std::move(statement).take_error();
  return statement->step();
}

// Has three outcomes: an error when a query fails, an empty optional when the project does not
// exist, and otherwise the full record. A project without blocks or connections is still found,
// with empty lists.
Result<std::optional<records::ProjectWithDetails>> load_project_details(
    Connection& db, const std::string& project_id) {
  auto project = get_project_by_id(db, project_id);
  if (!project) return std::move(project).take_error();
  // The outer result succeeded but its optional is empty, so the two row queries are not run.
  if (!*project) return std::optional<records::ProjectWithDetails>{};
  auto blocks = select_all<ProjectBlock>(db, kSelectBlocks, {std::string_view(project_id)},
                                        &ProjectBlock::from_row);
  if (!blocks) return std::move(blocks).take_error();
  auto connections = select_all<ProjectConnection>(
      db, kSelectConnections, {std::string_view(project_id)}, &ProjectConnection::from_row);
  if (!connections) return std::move(connections).take_error();
  records::ProjectWithDetails details;
  // The first star opens the Result and the second the optional; both were checked above.
  details.project = std::move(**project);
  details.blocks = std::move(*blocks);
  details.connections = std::move(*connections);
  return std::optional<records::ProjectWithDetails>(std::move(details));
}

}  // namespace gleanary::db
