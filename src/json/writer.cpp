#include "json/writer.h"

namespace gleanary::json {

// Placeholder until the exact writer lands.
void write(std::string& out, const Value& value) { out += value.dump(); }
std::string write(const Value& value) { return value.dump(); }
std::string format_f64(double value) { return Value(value).dump(); }

}  // namespace gleanary::json
