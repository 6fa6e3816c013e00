#include "records/canvas_parts.h"

namespace gleanary::records {

void write_fields(json::Value& v, const BlockFields& b) {
  v["block_id"] = b.block_id;
  v["block_type"] = b.block_type;
  v["title"] = b.title;
  v["description"] = b.description;
  v["position_x"] = b.position_x;
  v["position_y"] = b.position_y;
}

void write_fields(json::Value& v, const ConnectionEnds& c) {
  v["from_block_id"] = c.from_block_id;
  v["from_connector_id"] = c.from_connector_id;
  v["to_block_id"] = c.to_block_id;
  v["to_connector_id"] = c.to_connector_id;
}

void add_fields(std::vector<json::Field>& fields, BlockFields& b) {
  fields.insert(fields.end(), {json::field("block_id", b.block_id), json::field("block_type", b.block_type),
                               json::field("title", b.title), json::field("description", b.description),
                               json::field("position_x", b.position_x), json::field("position_y", b.position_y)});
}

void add_fields(std::vector<json::Field>& fields, ConnectionEnds& c) {
  fields.insert(fields.end(), {json::field("from_block_id", c.from_block_id),
                               json::field("from_connector_id", c.from_connector_id),
                               json::field("to_block_id", c.to_block_id),
                               json::field("to_connector_id", c.to_connector_id)});
}

}  // namespace gleanary::records
