#pragma once
// What a block and a connection carry both on the canvas and in an export document. The
// records that hold them add their own fields before and after these, in key order.
#include <concepts>
#include <string>
#include <type_traits>
#include <vector>

#include "json/record_reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace gleanary::records {

struct BlockFields {
  std::string block_id;
  std::string block_type;
  std::string title;
  std::string description;
  double position_x = 0;
  double position_y = 0;
};

struct ConnectionEnds {
  std::string from_block_id;
  std::string from_connector_id;
  std::string to_block_id;
  std::string to_connector_id;
};

// Calls `visit(key, member)` for each field in key order; every reader and writer of these
// keys goes through here, so the list is written once.
template <typename Block, typename Visit>
  requires std::same_as<std::remove_const_t<Block>, BlockFields>
void visit_fields(Block& b, Visit&& visit) {
  visit("block_id", b.block_id);
  visit("block_type", b.block_type);
  visit("title", b.title);
  visit("description", b.description);
  visit("position_x", b.position_x);
  visit("position_y", b.position_y);
}

template <typename Ends, typename Visit>
  requires std::same_as<std::remove_const_t<Ends>, ConnectionEnds>
void visit_fields(Ends& c, Visit&& visit) {
  visit("from_block_id", c.from_block_id);
  visit("from_connector_id", c.from_connector_id);
  visit("to_block_id", c.to_block_id);
  visit("to_connector_id", c.to_connector_id);
}

// Writes the keys into `v` / `w`, after those already there.
void write_fields(json::Value& v, const BlockFields& b);
void write_fields(json::Value& v, const ConnectionEnds& c);
void write_fields(json::ObjectWriter& w, const BlockFields& b);
void write_fields(json::ObjectWriter& w, const ConnectionEnds& c);
// Appends the fields that read the keys into `b` / `c`.
void add_fields(std::vector<json::Field>& fields, BlockFields& b);
void add_fields(std::vector<json::Field>& fields, ConnectionEnds& c);

}  // namespace gleanary::records
