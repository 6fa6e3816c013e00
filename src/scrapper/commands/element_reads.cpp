/*
 * Chooses between an attribute read and a property read by name, and folds a null property into
 * the same empty result as a missing attribute.
 */
#include "scrapper/commands/element_reads.h"

namespace gleanary::scrapper::commands {

Result<std::optional<std::string>> read_attribute(webdriver::Session& driver,
                                                  const webdriver::Element& element,
                                                  const std::string& name) {
  if (name != "innerHTML" && name != "outerHTML") return driver.attribute(element, name);
  auto value = driver.property(element, name);
  if (!value) return std::move(value).take_error();
  if (value->is_null()) return std::optional<std::string>{};
  // A property may hold any JSON type, so the type is checked before the string conversion.
  if (!value->is_string()) return make_error("Property " + name + " is not a string");
  return std::optional<std::string>{value->get<std::string>()};
}

}  // namespace gleanary::scrapper::commands
