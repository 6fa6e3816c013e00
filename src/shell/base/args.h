#pragma once
// Reading a shell command's named arguments and writing its answer, with the argument texts
// the application's own commands use.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "shell/base/plugin_call.h"
#include "shell/base/resource_table.h"

namespace gleanary::shell {

// "command {} missing required key {}".
Error missing_key(const std::string& command, const char* key);
// "invalid args `{}` for command `{}`: invalid type: expected {}".
Error wrong_type(const std::string& command, const char* key, const char* expected);

Result<std::string> require_text(const json::Value& args, const std::string& command,
                                 const char* key);
Result<std::uint64_t> require_unsigned(const json::Value& args, const std::string& command,
                                       const char* key, const char* expected = "u64");
// A list of texts.
Result<std::vector<std::string>> require_texts(const json::Value& args,
                                               const std::string& command, const char* key);
// An array of numbers 0-255, as bytes.
Result<std::string> require_bytes(const json::Value& args, const std::string& command,
                                  const char* key);
// The optional unsigned `key`, `fallback` when absent.
Result<std::uint64_t> optional_unsigned(const json::Value& args, const std::string& command,
                                        const char* key, std::uint64_t fallback);
// The optional boolean `key` of the optional object `args[outer]` (an options object): false
// when either is absent or null, the wrong-type text when either is something else.
Result<bool> option_flag(const json::Value& args, const std::string& command, const char* outer,
                         const char* key);

// "resource id {} is invalid".
Error invalid_resource(std::uint64_t rid);

// The page-held object `rid` when it exists and is a T, else "resource id {} is invalid".
template <typename T>
Result<std::shared_ptr<T>> require_resource(const ResourceTable& table, const json::Value& args,
                                            const std::string& command) {
  auto rid = require_unsigned(args, command, "rid");
  if (!rid) return std::move(rid).take_error();
  auto found = *rid <= UINT32_MAX ? table.get<T>(static_cast<ResourceId>(*rid)) : nullptr;
  if (!found) return invalid_resource(*rid);
  return found;
}
// Bytes as the page receives them: the JSON text of an array of numbers, written straight
// out (a value per byte would cost many times the bytes).
std::string bytes_json(const std::string& bytes);

// The answer as compact JSON; text that is not UTF-8 is made valid rather than dropped.
std::string answer_text(const json::Value& value);

// Answers `call` with `value`, or with the error of a failed result.
void reply_value(PluginCall& call, const json::Value& value);
void reply_null(PluginCall& call);
void reply_status(PluginCall& call, Status status);
void reply_error(PluginCall& call, Error error);

// Stops the calling function with the first failed argument.
#define TAKE_ARG(var, expr) \
  auto var = (expr);        \
  if (!var) return std::move(var).take_error()

// The named arguments of one command, read with the texts above. Absent and null are the same
// for every argument: a required one is missing, an optional one takes its default. Any other
// value of the wrong type fails, also for an optional argument.
class PluginArgs {
 public:
  PluginArgs(const json::Value& args, std::string command)
      : args_(args), command_(std::move(command)) {}
  // Holds the arguments by reference: they must outlive the reader.
  PluginArgs(json::Value&&, std::string) = delete;

  const std::string& command() const { return command_; }

  // Present and not null.
  bool has(const char* key) const;
  Result<std::string> text(const char* key) const { return require_text(args_, command_, key); }
  Result<std::optional<std::string>> optional_text(const char* key) const;
  Result<std::vector<std::string>> texts(const char* key) const {
    return require_texts(args_, command_, key);
  }
  Result<bool> boolean(const char* key) const;
  // An optional boolean: false when absent.
  Result<bool> flag(const char* key) const;
  Result<std::uint64_t> unsigned_number(const char* key) const {
    return require_unsigned(args_, command_, key);
  }
  Result<std::uint64_t> optional_unsigned(const char* key, std::uint64_t fallback) const {
    return shell::optional_unsigned(args_, command_, key, fallback);
  }
  Result<double> number(const char* key) const;
  Result<ResourceId> rid(const char* key) const;
  // The page-held T whose id is under `key`, else "resource id {} is invalid".
  template <typename T>
  Result<std::shared_ptr<T>> resource(const ResourceTable& table, const char* key) const {
    TAKE_ARG(id, rid(key));
    auto found = table.get<T>(*id);
    if (!found) return invalid_resource(*id);
    return found;
  }
  Result<std::string> bytes(const char* key) const { return require_bytes(args_, command_, key); }
  // The value under `key`, whatever its type, read in place (it lives as long as the
  // arguments do), so a large value is not copied.
  Result<const json::Value*> value(const char* key) const;
  // The object under `key` (`expected` names it in the wrong-type text), read member by member
  // with the same texts: a member's failure names the member.
  Result<PluginArgs> object(const char* key, const char* expected = "an object") const;
  // The same for an optional object: an empty one when absent.
  Result<PluginArgs> optional_object(const char* key, const char* expected = "an object") const;

  Error missing(const char* key) const { return missing_key(command_, key); }
  Error wrong_type(const char* key, const char* expected) const {
    return shell::wrong_type(command_, key, expected);
  }

 private:
  const json::Value& args_;
  std::string command_;
};

// Answers `call` with the value, or with the error of a failed result.
void reply_json(PluginCall& call, Result<json::Value> answer);

// Sizes and positions in physical pixels.
json::Value size_json(std::int64_t width, std::int64_t height);
json::Value position_json(std::int64_t x, std::int64_t y);

}  // namespace gleanary::shell
