#pragma once
// Reading an element's attribute for the extraction commands.
#include <optional>
#include <string>

#include "common/result.h"
#include "webdriver/element.h"
#include "webdriver/session.h"

namespace gleanary::scrapper::commands {

// The value of attribute `name`, none when the element has none. "innerHTML" and
// "outerHTML" are element properties, not attributes, so they are read as properties:
// Get Element Attribute answers null for them.
Result<std::optional<std::string>> read_attribute(webdriver::Session& driver,
                                                  const webdriver::Element& element,
                                                  const std::string& name);

}  // namespace gleanary::scrapper::commands
