/*
 * Reads cells of a sqlite3 statement's current row and turns bad ones into errors. RowByName
 * resolves its column names once in the constructor; each read then finds the position, checks the
 * storage class and, for text, the UTF-8, and returns a view or number. RowByPosition skips the
 * class check and lets SQLite convert the cell. Neither class steps the statement, so the caller
 * must have it on a row.
 */
#include "records/row_reader.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstring>

#include "common/utf8.h"

namespace gleanary::records {
namespace {

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_BLOB: return "BLOB";
    case SQLITE_NULL: return "NULL";
    default: return "TEXT";
  }
}

Error decoding_error(std::string_view column_label, std::string_view reason) {
  return make_error(fmt::format("error occurred while decoding column {}: {}", column_label, reason));
}

Error mismatch(std::string_view column, std::string_view field_type, int storage_class) {
  return decoding_error(fmt::format("\"{}\"", column),
                        fmt::format("mismatched types; field type `{}` is not compatible with SQL type `{}`",
                                    field_type, storage_class_name(storage_class)));
}

// Eight bytes at a time: most cells are plain ASCII and need no closer look.
bool is_ascii(std::string_view bytes) {
  // A 13-byte cell takes one 8-byte word here and five single bytes in the tail loop. All are
  // OR-ed into high, so one test at the end answers for the whole cell.
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    high |= word;
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  // The mask picks the top bit of each byte, which ASCII leaves clear; the bytes C3 A9 of "é" both
  // set it.
  return (high & 0x8080808080808080ULL) == 0;
}

std::string_view cell_bytes(sqlite3_stmt* stmt, int index) {
  // The text must be fetched before the size: this call may convert the cell, and
  // sqlite3_column_bytes then counts the converted bytes. Using that size keeps embedded zero
  // bytes.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  const int size = sqlite3_column_bytes(stmt, index);
  if (!data) return {};
  return {data, static_cast<std::size_t>(size)};
}

}  // namespace

RowByName::RowByName(sqlite3_stmt* stmt, std::span<const std::string_view> columns)
    : stmt_(stmt), columns_(columns), positions_(columns.size(), -1) {
  const int count = sqlite3_column_count(stmt_);
  // For a statement returning name, id and the fields {id, name}, positions_ becomes {1, 0}. If a
  // name occurs twice the leftmost column wins; an unmatched one stays -1 until find reports it.
  for (std::size_t field = 0; field < columns_.size(); ++field) {
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(stmt_, i);
      if (name && columns_[field] == name) {
        positions_[field] = i;
        break;
      }
    }
  }
}

Result<int> RowByName::find(std::size_t field) const {
  if (positions_[field] < 0) return make_error(fmt::format("no column found for name: {}", columns_[field]));
  return positions_[field];
}

Result<std::optional<std::string_view>> RowByName::optional_text(std::size_t field) const {
  auto index = find(field);
  if (!index) return std::move(index).take_error();
  // The type has to be asked before cell_bytes, since after a conversion SQLite leaves it
  // undefined.
  const int type = sqlite3_column_type(stmt_, *index);
  if (type == SQLITE_NULL) return std::optional<std::string_view>{};
  if (type != SQLITE_TEXT) return mismatch(columns_[field], "text", type);
  const std::string_view bytes = cell_bytes(stmt_, *index);
  if (!is_ascii(bytes)) {
    if (auto bad = validate_utf8(bytes)) {
      return decoding_error(fmt::format("\"{}\"", columns_[field]), bad->message());
    }
  }
  return std::optional<std::string_view>{bytes};
}

Result<std::string_view> RowByName::text(std::size_t field) const {
  auto value = optional_text(field);
  if (!value) return std::move(value).take_error();
  return value->value_or(std::string_view());
}

Result<std::optional<std::int64_t>> RowByName::optional_i64(std::size_t field) const {
  auto index = find(field);
  if (!index) return std::move(index).take_error();
  const int type = sqlite3_column_type(stmt_, *index);
  if (type == SQLITE_NULL) return std::optional<std::int64_t>{};
  // Nothing is rounded or parsed: a REAL 3.0 is refused as a mismatch.
  if (type != SQLITE_INTEGER) return mismatch(columns_[field], "integer", type);
  return std::optional<std::int64_t>{sqlite3_column_int64(stmt_, *index)};
}

Status RowByPosition::check_index(int index) const {
  const int count = sqlite3_column_count(stmt_);
  // SQLite's result for a column past the end is undefined, so reads stop here first: with five
  // columns, index 4 passes and 5 fails.
  if (index >= count)
    return make_error(fmt::format("column index out of bounds: the len is {}, but the index is {}", count, index));
  return {};
}

Result<std::string> RowByPosition::text(int index) const {
  if (auto st = check_index(index); !st) return std::move(st).take_error();
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::string();
  const std::string_view bytes = cell_bytes(stmt_, index);
  if (auto bad = validate_utf8(bytes)) return decoding_error(std::to_string(index), bad->message());
  return std::string(bytes);
}

Result<double> RowByPosition::f64(int index) const {
  if (auto st = check_index(index); !st) return std::move(st).take_error();
  // Text is converted by its leading number, so "12abc" gives 12.0 and "abc" gives 0.0 without a
  // failure.
  return sqlite3_column_double(stmt_, index);
}

}  // namespace gleanary::records
