#pragma once
// A project as one portable record, and a new project made from such a record.
#include <optional>
#include <string>

#include "common/result.h"
#include "db/sqlite.h"
#include "records/export.h"
#include "records/projects.h"

namespace gleanary::db {

// The project's settings and canvas; none when no project has the id. A block whose stored
// configuration is not JSON is exported with an empty object.
Result<std::optional<records::ProjectExport>> build_project_export(Connection& db,
                                                                   const std::string& project_id);

// A new "draft" project with the exported settings and a copy of the canvas under new row
// ids, all in one transaction: either the project and its whole canvas are stored, or
// nothing. Answers the project as inserted.
Result<records::Project> import_project_export(Connection& db,
                                               const records::ImportProjectRequest& request);

}  // namespace gleanary::db
