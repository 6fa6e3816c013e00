/*
 * Converts element references and locators to the JSON that WebDriver requests carry, and reads
 * references back.
 */
#include "webdriver/element.h"

namespace gleanary::webdriver {

json::Value Element::to_json() const {
  json::Value out = json::Value::object();
  out[kElementKey] = id;
  return out;
}

// Other members of the object are ignored; only a string under the key counts.
std::optional<Element> Element::from_json(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(kElementKey);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return Element{it->get<std::string>()};
}

json::Value Locator::to_json() const {
  json::Value out = json::Value::object();
  out["using"] = strategy;
  out["value"] = value;
  return out;
}

}  // namespace gleanary::webdriver
