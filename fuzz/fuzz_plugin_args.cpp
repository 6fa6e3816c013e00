// The shell commands' argument reader on any argument object the bridge accepts: every reader
// on every key answers, and what it answers follows from the value's JSON type alone. A
// failure is the missing-key text, the wrong-type text naming that key and command, or the
// invalid-resource text; nothing throws. Objects are read again as options, two levels down.
//
// Input: byte 0 picks the command name the texts carry; the rest is the argument object's text.
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/argument_text.h"
#include "shell/base/args.h"

using namespace gleanary;
using shell::PluginArgs;

namespace {

constexpr std::string_view kCommands[] = {"open", "save", "new", "write_text_file", "", "a`b"};

struct Image : shell::Resource {};
struct Menu : shell::Resource {};

// Two resources of different kinds, at 1 and 2.
shell::ResourceTable& table() {
  static shell::ResourceTable* t = [] {
    auto* made = new shell::ResourceTable;
    made->add(std::make_shared<Image>());
    made->add(std::make_shared<Menu>());
    return made;
  }();
  return *t;
}

void expect(bool holds) {
  if (!holds) std::abort();
}

// Checks one reader's answer: `present` is the value under the key (nullptr when absent or
// null); `fits` whether its type is the reader's; `expected` the reader's wrong-type words.
template <typename T>
void check_required(const Result<T>& got, const PluginArgs& args, const char* key,
                    const json::Value* present, bool fits, const char* expected) {
  if (present == nullptr) {
    expect(!got && got.error() == fmt::format("command {} missing required key {}",
                                              args.command(), key));
  } else if (!fits) {
    expect(!got && got.error() ==
                       fmt::format("invalid args `{}` for command `{}`: invalid type: expected {}",
                                   key, args.command(), expected));
  } else {
    expect(got.ok());
  }
}

// The same for an optional reader, which gives its default when the key is absent or null.
template <typename T>
void check_optional(const Result<T>& got, const PluginArgs& args, const char* key,
                    const json::Value* present, bool fits, const char* expected) {
  if (present == nullptr) {
    expect(got.ok());
  } else {
    check_required(got, args, key, present, fits, expected);
  }
}

bool is_byte(const json::Value& v) {
  return v.is_number_unsigned() && v.get<std::uint64_t>() <= 255;
}

template <typename Match>
bool all_of(const json::Value& v, Match match) {
  if (!v.is_array()) return false;
  for (const json::Value& item : v) {
    if (!match(item)) return false;
  }
  return true;
}

// Every reader on `key` of `args` (whose JSON is `object`).
void read_key(const PluginArgs& args, const json::Value& object, const char* key, int depth) {
  const json::Value* present = nullptr;
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && !it->is_null()) present = &*it;
  }
  const json::Value none;
  const json::Value& v = present ? *present : none;
  expect(args.has(key) == (present != nullptr));

  auto text = args.text(key);
  check_required(text, args, key, present, v.is_string(), "a string");
  if (text) expect(*text == v.get<std::string>());
  auto optional_text = args.optional_text(key);
  check_optional(optional_text, args, key, present, v.is_string(), "a string");
  if (optional_text) expect(optional_text->has_value() == (present != nullptr));

  check_required(args.texts(key), args, key, present,
                 all_of(v, [](const json::Value& i) { return i.is_string(); }),
                 "a sequence of strings");
  auto boolean = args.boolean(key);
  check_required(boolean, args, key, present, v.is_boolean(), "a boolean");
  auto flag = args.flag(key);
  check_optional(flag, args, key, present, v.is_boolean(), "a boolean");
  if (flag) expect(*flag == (present != nullptr && v.get<bool>()));

  check_required(args.unsigned_number(key), args, key, present, v.is_number_unsigned(), "u64");
  auto fallback = args.optional_unsigned(key, 7);
  check_optional(fallback, args, key, present, v.is_number_unsigned(), "u64");
  if (fallback && present == nullptr) expect(*fallback == 7);
  check_required(args.number(key), args, key, present, v.is_number(), "f64");
  const bool is_u32 = v.is_number_unsigned() && v.get<std::uint64_t>() <= UINT32_MAX;
  auto rid = args.rid(key);
  check_required(rid, args, key, present, is_u32, "u32");

  // A number that names nothing, or an object of another kind, is an invalid resource.
  auto image = args.resource<Image>(table(), key);
  if (rid && *rid != 1) {
    expect(!image && image.error() == fmt::format("resource id {} is invalid", *rid));
  } else {
    expect(image.ok() == rid.ok());
    if (!rid) expect(image.error() == rid.error());
  }

  auto bytes = args.bytes(key);
  check_required(bytes, args, key, present, all_of(v, is_byte), "a sequence of bytes");
  if (bytes) {
    auto back = app::parse_arguments(shell::bytes_json(*bytes));
    expect(back && *back == v);
  }
  auto value = args.value(key);
  check_required(value, args, key, present, true, "");
  // The marker of an argument nested too deep equals nothing, itself included.
  if (value && !v.is_discarded()) expect(**value == v);

  auto object_arg = args.object(key, "options");
  check_required(object_arg, args, key, present, v.is_object(), "options");
  auto options = args.optional_object(key);
  check_optional(options, args, key, present, v.is_object(), "an object");
  if (options && depth < 2) {
    expect(options->command() == args.command());
    const json::Value inner = present ? v : json::Value::object();
    for (const auto& [name, member] : inner.items()) {
      read_key(*options, inner, name.c_str(), depth + 1);
    }
    read_key(*options, inner, "directory", depth + 1);
  }

  auto flag_of = shell::option_flag(object, args.command(), key, "append");
  if (!options) {
    expect(!flag_of && flag_of.error() == options.error());
  } else if (present == nullptr) {
    expect(flag_of && !*flag_of);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto parsed = app::parse_arguments(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!parsed) return 0;
  const json::Value& object = *parsed;
  const std::string command(kCommands[data[0] % std::size(kCommands)]);
  const PluginArgs args(object, command);

  std::vector<std::string> keys = {"path", "rid", "options"};
  if (object.is_object()) {
    for (const auto& [name, value] : object.items()) keys.push_back(name);
  }
  for (const std::string& key : keys) read_key(args, object, key.c_str(), 0);
  return 0;
}
