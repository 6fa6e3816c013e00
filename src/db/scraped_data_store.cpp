/*
 * Keeps one JSON value per run as text: storing serializes it, reading parses it again. Database
 * failures come back as errors, while a missing row or unreadable text becomes a JSON null.
 */
#include "db/scraped_data_store.h"

#include "common/time.h"
#include "db/bound_statement.h"
#include "json/text_parser.h"
#include "json/writer.h"

namespace gleanary::db {
namespace {

// The replacing relies on `run_id` being unique in the schema. The old row is deleted, so
// `created_at` tells the time of the latest store.
constexpr std::string_view kStore =
    "\n            INSERT OR REPLACE INTO run_scraped_data (run_id, data, created_at)"
    "\n            VALUES (?1, ?2, ?3)\n            ";
constexpr std::string_view kSelect = "SELECT data FROM run_scraped_data WHERE run_id = ?1";

}  // namespace

Status store_scraped_data(Connection& db, const std::string& run_id, const json::Value& data) {
  const std::string text = json::write(data);
  const std::string time = now_rfc3339();
  auto stored = execute(db, kStore,
                        {std::string_view(run_id), std::string_view(text), std::string_view(time)});
  if (!stored) return std::move(stored).take_error();
  return {};
}

Result<json::Value> read_scraped_data(Connection& db, const std::string& run_id) {
  auto statement = prepare_bound(db, kSelect, {std::string_view(run_id)});
  if (!statement) return std::move(statement).take_error();
  auto row = statement->step();
  if (!row) return std::move(row).take_error();
  // A stored JSON null gives the same answer, so callers can't tell it from a missing row.
  if (!*row) return json::Value(nullptr);
  // One value with surrounding white space; anything unparsable answers null.
  auto value = json::parse_text(statement->column_text(0));
  if (!value) return json::Value(nullptr);
  return std::move(*value);
}

}  // namespace gleanary::db
