#pragma once
// Element references and locators as the W3C protocol writes them.
#include <optional>
#include <string>

#include "json/value.h"

namespace gleanary::webdriver {

// The key under which W3C answers and script arguments carry an element's id.
inline constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

struct Element {
  std::string id;

  // {"element-6066-11e4-a52e-4f735466cecf": id}, for Execute Script arguments.
  json::Value to_json() const;
  // Reads a reference out of an answer; none when `value` is not one.
  static std::optional<Element> from_json(const json::Value& value);
};

struct Locator {
  std::string strategy;  // "css selector" or "xpath"
  std::string value;

  static Locator css(std::string selector) { return {"css selector", std::move(selector)}; }
  static Locator xpath(std::string expression) { return {"xpath", std::move(expression)}; }
  json::Value to_json() const;
};

}  // namespace gleanary::webdriver
