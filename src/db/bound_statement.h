#pragma once
// Preparing a fixed statement text and binding its values in parameter order. Every value
// the store writes goes in through here, so nothing the page sends is ever part of SQL text.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "db/sqlite.h"

namespace gleanary::db {

// One bound value: NULL, TEXT, INTEGER or REAL.
using SqlValue = std::variant<std::nullptr_t, std::string_view, std::int64_t, double>;

// An absent optional text binds as NULL.
inline SqlValue text_or_null(const std::optional<std::string>& value) {
  if (value) return std::string_view(*value);
  return nullptr;
}

// Prepares `sql` and binds `values` to ?1, ?2, ... in order.
Result<Statement> prepare_bound(Connection& connection, std::string_view sql,
                                const std::vector<SqlValue>& values);

// Prepares, binds and runs a statement that yields no rows; answers the number of rows the
// statement itself changed (cascaded rows are not counted).
Result<std::int64_t> execute(Connection& connection, std::string_view sql,
                             const std::vector<SqlValue>& values);

}  // namespace gleanary::db
