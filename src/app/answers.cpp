/*
 * Each helper returns a failed input's error text first and unquoted, so the value is read only on
 * success and a handler's result can be passed straight in.
 */
#include "app/answers.h"

#include "json/writer.h"

namespace gleanary::app {

Result<std::string> text_answer(const Result<std::string>& text) {
  if (!text) return make_error(text.error());
  return json::write(json::Value(*text));
}

Result<std::string> value_answer(const Result<json::Value>& value) {
  if (!value) return make_error(value.error());
  return json::write(*value);
}

Result<std::string> null_answer(const Status& status) {
  if (!status) return make_error(status.error());
  return std::string("null");
}

}  // namespace gleanary::app
