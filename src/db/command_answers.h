#pragma once
// What every database command shares: one lease around its statements, and the compact
// JSON text of its result.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "db/pool.h"
#include "json/value.h"
#include "json/writer.h"

namespace gleanary::db {

// Runs `body` on the connection of one lease; the lease (and with it the lock) is dropped
// when `body` returns, so a record answer is encoded after it. Long lists are written from
// the rows inside `body` instead: that is quicker than copying them out first.
template <typename Body>
auto with_lease(DbPool& db, Body body) -> decltype(body(std::declval<Connection&>())) {
  auto lease = db.acquire();
  if (!lease) return std::move(lease).take_error();
  return body(lease->connection());
}

inline std::string null_answer() { return "null"; }
inline std::string bool_answer(bool value) { return value ? "true" : "false"; }

template <typename T>
std::string record_answer(const T& record) {
  return json::write(record.to_json());
}

// An empty optional answers null.
template <typename T>
std::string record_answer(const std::optional<T>& record) {
  return record ? record_answer(*record) : null_answer();
}

// Written record by record into one text: a list of thousands never exists as one JSON value.
template <typename T>
std::string list_answer(const std::vector<T>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    json::write(out, records[i].to_json());
  }
  out += ']';
  return out;
}

template <typename T>
Result<std::string> answer(Result<T> result) {
  if (!result) return std::move(result).take_error();
  return record_answer(*result);
}

template <typename T>
Result<std::string> answer_list(Result<std::vector<T>> result) {
  if (!result) return std::move(result).take_error();
  return list_answer(*result);
}

// For commands whose answer is null on success.
inline Result<std::string> answer_null(Status status) {
  if (!status) return std::move(status).take_error();
  return null_answer();
}

}  // namespace gleanary::db
