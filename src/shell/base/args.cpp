/*
 * Turns a command's JSON arguments into typed values or error texts, and writes answers back as
 * JSON text. Required look-ups go through find_arg, and the typed readers then test the JSON type
 * before converting. PluginArgs binds these readers to one command and opens nested objects as
 * further readers over the same JSON. Failures travel as Result errors until a reply function
 * hands them to the PluginCall.
 */
#include "shell/base/args.h"

#include <fmt/format.h>

namespace gleanary::shell {

Error missing_key(const std::string& command, const char* key) {
  return make_error(fmt::format("command {} missing required key {}", command, key));
}

Error wrong_type(const std::string& command, const char* key, const char* expected) {
  return make_error(fmt::format("invalid args `{}` for command `{}`: invalid type: expected {}",
                                key, command, expected));
}

Error invalid_resource(std::uint64_t rid) {
  return make_error(fmt::format("resource id {} is invalid", rid));
}

namespace {

// The argument under `key`, or the missing-key error.
Result<const json::Value*> find_arg(const json::Value& args, const std::string& command,
                                    const char* key) {
  // Arguments that are not an object have no members to search, so they report a missing key, not
  // a wrong type.
  if (!args.is_object()) return missing_key(command, key);
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return missing_key(command, key);
  // The pointer leads into `args` itself, so it holds only while the arguments live unchanged.
  return &*it;
}

}  // namespace

Result<std::string> require_text(const json::Value& args, const std::string& command,
                                 const char* key) {
  auto v = find_arg(args, command, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) return wrong_type(command, key, "a string");
  return (*v)->get<std::string>();
}

Result<std::uint64_t> require_unsigned(const json::Value& args, const std::string& command,
                                       const char* key, const char* expected) {
  auto v = find_arg(args, command, key);
  if (!v) return std::move(v).take_error();
  // Negative numbers, fractions and numeric texts are refused here, so nothing is rounded or
  // wrapped.
  if (!(*v)->is_number_unsigned()) return wrong_type(command, key, expected);
  return (*v)->get<std::uint64_t>();
}

Result<std::uint64_t> optional_unsigned(const json::Value& args, const std::string& command,
                                        const char* key, std::uint64_t fallback) {
  // Without this test an absent key would come back from require_unsigned as a missing-key error.
  if (!PluginArgs(args, command).has(key)) return fallback;
  return require_unsigned(args, command, key);
}

Result<std::vector<std::string>> require_texts(const json::Value& args,
                                               const std::string& command, const char* key) {
  auto v = find_arg(args, command, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_array()) return wrong_type(command, key, "a sequence of strings");
  std::vector<std::string> texts;
  for (const json::Value& item : **v) {
    // One bad item fails the whole list, so no partial list is returned; an empty array gives an
    // empty list.
    if (!item.is_string()) return wrong_type(command, key, "a sequence of strings");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::string> require_bytes(const json::Value& args, const std::string& command,
                                  const char* key) {
  auto v = find_arg(args, command, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_array()) return wrong_type(command, key, "a sequence of bytes");
  std::string bytes;
  bytes.reserve((*v)->size());
  for (const json::Value& item : **v) {
    // The type test must come first, as the range test reads the item as unsigned. 255 passes; 256
    // or -1 fails the whole argument.
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
      return wrong_type(command, key, "a sequence of bytes");
    }
    bytes.push_back(static_cast<char>(item.get<std::uint64_t>()));
  }
  return bytes;
}

Result<bool> option_flag(const json::Value& args, const std::string& command, const char* outer,
                         const char* key) {
  // TAKE_ARG returns from this function on failure, so `options` holds a reader below; an absent
  // `outer` gives an empty one, whose flag is false.
  TAKE_ARG(options, PluginArgs(args, command).optional_object(outer));
  return options->flag(key);
}

std::string bytes_json(const std::string& bytes) {
  std::string text;
  // A byte needs at most three digits and a comma, so this covers the worst case in one
  // allocation. Bytes 0 and 255 reserve 10 and give "[0,255]", 7 characters.
  text.reserve(bytes.size() * 4 + 2);
  text.push_back('[');
  // Read as unsigned, so a byte of 0xFF counts as 255 and not as a negative number.
  for (unsigned char b : bytes) {
    // Before the first number the text holds just the bracket, so a size above 1 means a number is
    // already there.
    if (text.size() > 1) text.push_back(',');
    if (b >= 100) text.push_back(static_cast<char>('0' + b / 100));
    // The test is on `b`, not on the digit, so an inner zero is kept: 105 writes 1, 0, 5, while 7
    // writes just 7.
    if (b >= 10) text.push_back(static_cast<char>('0' + b / 10 % 10));
    text.push_back(static_cast<char>('0' + b % 10));
  }
  text.push_back(']');
  return text;
}

std::string answer_text(const json::Value& value) {
  // The default error handler would throw on invalid UTF-8; an indent of -1 keeps the text on one
  // line.
  return value.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

void reply_value(PluginCall& call, const json::Value& value) { call.reply(answer_text(value)); }

void reply_null(PluginCall& call) { call.reply(std::string("null")); }

void reply_status(PluginCall& call, Status status) {
  if (status) {
    reply_null(call);
  } else {
    call.reply(std::move(status).take_error());
  }
}

void reply_error(PluginCall& call, Error error) { call.reply(std::move(error)); }

bool PluginArgs::has(const char* key) const {
  if (!args_.is_object()) return false;
  auto it = args_.find(key);
  return it != args_.end() && !it->is_null();
}

Result<std::optional<std::string>> PluginArgs::optional_text(const char* key) const {
  if (!has(key)) return std::optional<std::string>();
  TAKE_ARG(given, text(key));
  return std::optional<std::string>(std::move(*given));
}

Result<bool> PluginArgs::flag(const char* key) const {
  if (!has(key)) return false;
  return boolean(key);
}

Result<bool> PluginArgs::boolean(const char* key) const {
  TAKE_ARG(v, find_arg(args_, command_, key));
  if (!(*v)->is_boolean()) return wrong_type(key, "a boolean");
  return (*v)->get<bool>();
}

Result<double> PluginArgs::number(const char* key) const {
  TAKE_ARG(v, find_arg(args_, command_, key));
  // Whole numbers pass too: 3 is read as 3.0.
  if (!(*v)->is_number()) return wrong_type(key, "f64");
  return (*v)->get<double>();
}

Result<ResourceId> PluginArgs::rid(const char* key) const {
  TAKE_ARG(v, require_unsigned(args_, command_, key, "u32"));
  // Checked before the cast, since 4294967296 cut to 32 bits would become 0 and name a different
  // resource.
  if (*v > UINT32_MAX) return wrong_type(key, "u32");
  return static_cast<ResourceId>(*v);
}

Result<const json::Value*> PluginArgs::value(const char* key) const {
  return find_arg(args_, command_, key);
}

Result<PluginArgs> PluginArgs::object(const char* key, const char* expected) const {
  TAKE_ARG(v, find_arg(args_, command_, key));
  if (!(*v)->is_object()) return wrong_type(key, expected);
  return PluginArgs(**v, command_);
}

Result<PluginArgs> PluginArgs::optional_object(const char* key, const char* expected) const {
  // Static because the returned reader keeps a reference to it, which a local object would leave
  // dangling.
  static const json::Value kEmpty = json::Value::object();
  if (!has(key)) return PluginArgs(kEmpty, command_);
  return object(key, expected);
}

void reply_json(PluginCall& call, Result<json::Value> answer) {
  if (answer) {
    reply_value(call, *answer);
  } else {
    reply_error(call, std::move(answer).take_error());
  }
}

json::Value size_json(std::int64_t width, std::int64_t height) {
  return json::Value{{"width", width}, {"height", height}};
}

json::Value position_json(std::int64_t x, std::int64_t y) {
  return json::Value{{"x", x}, {"y", y}};
}

}  // namespace gleanary::shell
