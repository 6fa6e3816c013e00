#include "common/utf8.h"
#include "shell/plugins/args.h"
#include "shell/plugins/fs_files.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;
using Answer = Result<json::Value>;

// The path under `key`, resolved, when the scope allows it.
Result<fs::path> allowed(PluginServices& services, const json::Value& args,
                         const std::string& command, const char* key) {
  auto path = require_text(args, command, key);
  if (!path) return std::move(path).take_error();
  return services.fs_scope.check(*path);
}

// The same for the entry itself: a link is removed or moved rather than what it points at.
Result<fs::path> allowed_entry(PluginServices& services, const json::Value& args,
                               const std::string& command, const char* key) {
  auto path = require_text(args, command, key);
  if (!path) return std::move(path).take_error();
  return services.fs_scope.check_entry(*path);
}

Answer done(Status status) {
  if (!status) return std::move(status).take_error();
  return json::Value(nullptr);
}

Answer read(PluginServices& services, const std::string& command, const json::Value& args) {
  auto path = allowed(services, args, command, "path");
  if (!path) return std::move(path).take_error();
  if (command == "exists") {
    std::error_code ec;
    return json::Value(fs::exists(*path, ec));
  }
  if (command == "read_dir") return fs_ops::read_dir(*path);
  if (command == "read_text_file_lines") {
    auto reader = fs_ops::open_lines(*path);
    if (!reader) return std::move(reader).take_error();
    return json::Value(services.resources.add(std::move(*reader)));
  }
  auto bytes = fs_ops::read_bytes(*path);
  if (!bytes) return std::move(bytes).take_error();
  if (command == "read_file") return bytes_value(*bytes);
  if (auto bad = validate_utf8(*bytes)) return make_error(bad->message());
  return json::Value(std::move(*bytes));  // read_text_file
}

Answer write(PluginServices& services, const std::string& command, const json::Value& args) {
  auto path = allowed(services, args, command, "path");
  if (!path) return std::move(path).take_error();
  auto bytes = command == "write_file" ? require_bytes(args, command, "data")
                                       : require_text(args, command, "contents");
  if (!bytes) return std::move(bytes).take_error();
  return done(fs_ops::write_bytes(*path, *bytes, option_flag(args, "options", "append")));
}

Answer change(PluginServices& services, const std::string& command, const json::Value& args) {
  if (command == "copy_file") {
    auto from = allowed(services, args, command, "fromPath");
    if (!from) return std::move(from).take_error();
    auto to = allowed(services, args, command, "toPath");
    if (!to) return std::move(to).take_error();
    std::error_code ec;
    fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, ec);
    if (ec) return fs_ops::io_error("copy file", *from, ec);
    return json::Value(nullptr);
  }
  if (command == "rename" || command == "remove") {
    const bool rename = command == "rename";
    auto from = allowed_entry(services, args, command, rename ? "oldPath" : "path");
    if (!from) return std::move(from).take_error();
    if (!rename) return done(fs_ops::remove_entry(*from));
    auto to = allowed_entry(services, args, command, "newPath");
    if (!to) return std::move(to).take_error();
    std::error_code ec;
    fs::rename(*from, *to, ec);
    if (ec) return fs_ops::io_error("rename", *from, ec);
    return json::Value(nullptr);
  }
  auto path = allowed(services, args, command, "path");
  if (!path) return std::move(path).take_error();
  if (command == "mkdir") {
    return done(fs_ops::make_dir(*path, option_flag(args, "options", "recursive")));
  }
  auto length = optional_unsigned(args, command, "len", 0);
  if (!length) return std::move(length).take_error();
  return done(fs_ops::truncate_file(*path, *length));  // truncate
}

// Commands on an object the page holds.
Answer handle(PluginServices& services, const std::string& command, const json::Value& args) {
  if (command == "read_text_file_lines_next") {
    auto reader = require_resource<LineReader>(services.resources, args, command);
    if (!reader) return std::move(reader).take_error();
    return fs_ops::next_line(**reader);
  }
  auto file = require_resource<FileHandle>(services.resources, args, command);
  if (!file) return std::move(file).take_error();
  if (command == "write") {
    auto bytes = require_bytes(args, command, "data");
    if (!bytes) return std::move(bytes).take_error();
    auto written = fs_ops::write_handle(**file, *bytes);
    if (!written) return std::move(written).take_error();
    return json::Value(*written);
  }
  auto length = optional_unsigned(args, command, "len", 0);
  if (!length) return std::move(length).take_error();
  return done(fs_ops::truncate_handle(**file, *length));  // ftruncate
}

Answer create(PluginServices& services, const std::string& command, const json::Value& args) {
  auto path = allowed(services, args, command, "path");
  if (!path) return std::move(path).take_error();
  auto file = fs_ops::create_file(*path);
  if (!file) return std::move(file).take_error();
  return json::Value(services.resources.add(std::move(*file)));
}

}  // namespace

bool run_fs_command(PluginServices& services, const std::string& command, PluginCall& call) {
  Answer (*run)(PluginServices&, const std::string&, const json::Value&) = nullptr;
  if (command == "exists" || command == "read_dir" || command == "read_file" ||
      command == "read_text_file" || command == "read_text_file_lines") {
    run = read;
  } else if (command == "write_file" || command == "write_text_file") {
    run = write;
  } else if (command == "copy_file" || command == "rename" || command == "mkdir" ||
             command == "remove" || command == "truncate") {
    run = change;
  } else if (command == "write" || command == "ftruncate" ||
             command == "read_text_file_lines_next") {
    run = handle;
  } else if (command == "create") {
    run = create;
  } else {
    return false;
  }
  if (!call.args.is_object()) call.args = json::Value::object();
  Answer answer = run(services, command, call.args);
  reply_json(call, std::move(answer));
  return true;
}

}  // namespace gleanary::shell
