#pragma once
// A project's canvas: its rows in project_blocks and project_connections. Both operations
// run on the connection of a lease the calling command already holds.
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/sqlite.h"
#include "records/canvas.h"

namespace gleanary::db {

// In one transaction: deletes the project's blocks and connections, inserts the given ones
// under `project_id` (whatever project id the items carry), then stamps the project's
// `updated_at`. On failure nothing of the replacement remains.
Status replace_project_canvas(Connection& db, const std::string& project_id,
                              const std::vector<records::ProjectBlock>& blocks,
                              const std::vector<records::ProjectConnection>& connections);

// The statements of a replacement without a transaction of their own, for a caller that
// already runs one.
Status write_project_canvas(Connection& db, const std::string& project_id,
                            const std::vector<records::ProjectBlock>& blocks,
                            const std::vector<records::ProjectConnection>& connections);

// Whether the project's stored block `block_id` holds exactly the configuration text `config`.
Result<bool> holds_block_config(Connection& db, const std::string& project_id,
                                const std::string& block_id, const std::string& config);

// The project with its blocks and connections, each ordered by `created_at`; none when no
// project has the id.
Result<std::optional<records::ProjectWithDetails>> load_project_details(
    Connection& db, const std::string& project_id);

}  // namespace gleanary::db
