/*
 * Looks a key up in one request's arguments and words the failures. A null pointer from lookup
 * means absent, which take turns into missing and take_optional into none; an error from lookup
 * fails both.
 */
#include "app/arguments.h"

#include <fmt/format.h>

#include "app/argument_text.h"

namespace gleanary::app {

Result<const json::Value*> CommandArgs::lookup(std::string_view key) const {
  if (!body_) {
    return invalid(key, fmt::format("command {} expected a value for key {} but the IPC call "
                                    "used a bytes payload",
                                    command_, key));
  }
  // An argument body that is not an object has no keys at all.
  if (body_->is_object()) {
    auto it = body_->find(key);
    if (it != body_->end()) {
      if (is_too_deep(*it)) return invalid(key, std::string(kTooDeepText));
      return &*it;
    }
  }
  return static_cast<const json::Value*>(nullptr);
}

// The command is named twice: "invalid args `name` for command `greet`: command greet missing
// required key name".
Error CommandArgs::missing(std::string_view key) const {
  return invalid(key, fmt::format("command {} missing required key {}", command_, key));
}

Error CommandArgs::invalid(std::string_view key, const std::string& failure) const {
  return make_error(
      fmt::format("invalid args `{}` for command `{}`: {}", key, command_, failure));
}

}  // namespace gleanary::app
