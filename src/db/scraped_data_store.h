#pragma once
// The run_scraped_data table: at most one JSON text per run record.
#include <string>

#include "common/result.h"
#include "db/sqlite.h"
#include "json/value.h"

namespace gleanary::db {

// Stores `data` as compact JSON text for the run, replacing any earlier row whole.
Status store_scraped_data(Connection& db, const std::string& run_id, const json::Value& data);

// The stored value; null when the run has none or its text does not parse.
Result<json::Value> read_scraped_data(Connection& db, const std::string& run_id);

}  // namespace gleanary::db
