#pragma once
// What a block and a connection carry both on the canvas and in an export document. The
// records that hold them add their own fields before and after these, in key order.
#include <string>
#include <vector>

#include "json/record_reader.h"
#include "json/value.h"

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

// Writes the keys into `v`, after those already there.
void write_fields(json::Value& v, const BlockFields& b);
void write_fields(json::Value& v, const ConnectionEnds& c);
// Appends the fields that read the keys into `b` / `c`.
void add_fields(std::vector<json::Field>& fields, BlockFields& b);
void add_fields(std::vector<json::Field>& fields, ConnectionEnds& c);

}  // namespace gleanary::records
