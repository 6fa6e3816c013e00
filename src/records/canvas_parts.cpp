/*
 * Connects the shared block and connection fields to the JSON reader and writers. Each public
 * overload forwards to one template, which walks visit_fields, so key names and order are the same
 * on every path. The overloads also turn a derived record into its plain base, the only type
 * visit_fields accepts.
 */
#include "records/canvas_parts.h"

namespace gleanary::records {
namespace {

template <typename Fields>
void write_into(json::Value& v, const Fields& f) {
  visit_fields(f, [&](std::string_view key, const auto& value) { v[std::string(key)] = value; });
}

template <typename Fields>
void write_into(json::ObjectWriter& w, const Fields& f) {
  visit_fields(f, [&](std::string_view key, const auto& value) {
    // decay_t strips the const reference from the deduced type, so the positions are recognised as
    // doubles and the strings take the other branch.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>) w.real(key, value);
    else w.text(key, value);
  });
}

template <typename Fields>
void add_into(std::vector<json::Field>& fields, Fields& f) {
  // `f` is not const here because the fields are later read into its members.
  visit_fields(f, [&](std::string_view key, auto& value) { fields.push_back(json::field(key, value)); });
}

}  // namespace

void write_fields(json::Value& v, const BlockFields& b) { write_into(v, b); }
void write_fields(json::Value& v, const ConnectionEnds& c) { write_into(v, c); }
void write_fields(json::ObjectWriter& w, const BlockFields& b) { write_into(w, b); }
void write_fields(json::ObjectWriter& w, const ConnectionEnds& c) { write_into(w, c); }
void add_fields(std::vector<json::Field>& fields, BlockFields& b) { add_into(fields, b); }
void add_fields(std::vector<json::Field>& fields, ConnectionEnds& c) { add_into(fields, c); }

}  // namespace gleanary::records
