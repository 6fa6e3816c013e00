#pragma once
// Command results as the compact JSON text the page receives; a failure passes through as
// its error text.
#include <string>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::app {

// A text answer travels as a JSON string.
Result<std::string> text_answer(const Result<std::string>& text);

// The value, written.
Result<std::string> value_answer(const Result<json::Value>& value);

// Success answers null.
Result<std::string> null_answer(const Status& status);

}  // namespace gleanary::app
