/*
 * Carries out a page's file commands: reading and writing files, changing entries, and working on
 * open files and line readers kept as resources. run_fs_command picks a handler by command name,
 * moves the arguments into shared storage and passes the work to answer_from_file_work, or to
 * answer_bytes_from_file_work for read_file. Handlers given a path first turn it into a Target
 * through the scope and then call fs_ops; `handle` looks up an object in services.resources
 * instead. Failures travel back as Result errors.
 */
#include "common/utf8.h"
#include "shell/base/args.h"
#include "shell/plugins/plugins.h"
#include "shell/plugins/fs_files.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;
using fs_ops::Target;
// The answer's JSON text.
using Answer = Result<std::string>;

// The path under `key` when the scope allows it at first sight (links followed); what is
// then opened is decided on again.
Result<Target> allowed(PluginServices& services, const json::Value& args,
                       const std::string& command, const char* key) {
  auto path = require_text(args, command, key);
  if (!path) return std::move(path).take_error();
  auto checked = services.fs_scope.check(*path);
  if (!checked) return std::move(checked).take_error();
  // Keeps the path as the page wrote it next to the one the scope returned.
  return Target{*path, std::move(*checked)};
}

// The same for the entry itself: a link is removed or moved rather than what it points at.
Result<Target> allowed_entry(PluginServices& services, const json::Value& args,
                             const std::string& command, const char* key) {
  auto path = require_text(args, command, key);
  if (!path) return std::move(path).take_error();
  auto checked = services.fs_scope.check_entry(*path);
  if (!checked) return std::move(checked).take_error();
  return Target{*path, std::move(*checked)};
}

// Turns a result into the answer's JSON text and passes an error through unchanged.
Answer value(Result<json::Value> result) {
  if (!result) return std::move(result).take_error();
  return answer_text(*result);
}

// The counterpart for operations with nothing to return: success is the JSON text null.
Answer done(Status status) {
  if (!status) return std::move(status).take_error();
  return std::string("null");
}

Answer read(PluginServices& services, const std::string& command, const json::Value& args) {
  auto target = allowed(services, args, command, "path");
  if (!target) return std::move(target).take_error();
  const FsScope& scope = services.fs_scope;
  if (command == "exists") {
    std::error_code ec;
    // A lookup that fails with an error is answered as false, since this overload does not throw.
    return value(json::Value(fs::exists(target->path, ec)));
  }
  if (command == "read_dir") return value(fs_ops::read_dir(scope, *target));
  if (command == "read_text_file_lines") {
    auto reader = fs_ops::open_lines(scope, *target);
    if (!reader) return std::move(reader).take_error();
    // The reader moves into the resource table and the page gets its id, to be used with
    // read_text_file_lines_next.
    return value(json::Value(services.resources.add(std::move(*reader))));
  }
  auto bytes = fs_ops::read_bytes(scope, *target);
  if (!bytes) return std::move(bytes).take_error();
  // The text is about to become a JSON string, which has to be valid UTF-8. A file that is not
  // gives an error here; read_file has no such check.
  if (auto bad = validate_utf8(*bytes)) return make_error(bad->message());
  return value(json::Value(std::move(*bytes)));  // read_text_file
}

// The file's bytes themselves, not their JSON.
Result<std::string> read_whole(PluginServices& services, const std::string& command,
                               const json::Value& args) {
  auto target = allowed(services, args, command, "path");
  if (!target) return std::move(target).take_error();
  return fs_ops::read_bytes(services.fs_scope, *target, kByteAnswerLimit);
}

Answer write(PluginServices& services, const std::string& command, const json::Value& args) {
  auto target = allowed(services, args, command, "path");
  if (!target) return std::move(target).take_error();
  // The two commands differ only in the argument they read: bytes under "data" or text under
  // "contents".
  auto bytes = command == "write_file" ? require_bytes(args, command, "data")
                                       : require_text(args, command, "contents");
  if (!bytes) return std::move(bytes).take_error();
  // Read before the file is touched, so a bad option leaves it as it was.
  TAKE_ARG(append, option_flag(args, command, "options", "append"));
  return done(fs_ops::write_bytes(services.fs_scope, *target, *bytes, *append));
}

Answer change(PluginServices& services, const std::string& command, const json::Value& args) {
  const FsScope& scope = services.fs_scope;
  if (command == "copy_file") {
    auto from = allowed(services, args, command, "fromPath");
    if (!from) return std::move(from).take_error();
    // Both paths have to pass before the copy starts; with both refused, the error is about
    // fromPath.
    auto to = allowed(services, args, command, "toPath");
    if (!to) return std::move(to).take_error();
    return done(fs_ops::copy_file(scope, *from, *to));
  }
  if (command == "rename" || command == "remove") {
    const bool rename = command == "rename";
    // rename reads oldPath and newPath, while remove reads only path and is finished before
    // newPath is looked at.
    auto from = allowed_entry(services, args, command, rename ? "oldPath" : "path");
    if (!from) return std::move(from).take_error();
    if (!rename) return done(fs_ops::remove_entry(scope, *from));
    auto to = allowed_entry(services, args, command, "newPath");
    if (!to) return std::move(to).take_error();
    return done(fs_ops::rename_entry(scope, *from, *to));
  }
  // Only mkdir and truncate get this far; any command newly routed here without its own branch
  // would be run as truncate.
  auto target = allowed(services, args, command, "path");
  if (!target) return std::move(target).take_error();
  if (command == "mkdir") {
    TAKE_ARG(recursive, option_flag(args, command, "options", "recursive"));
    return done(fs_ops::make_dir(scope, *target, *recursive));
  }
  // Without "len" the length is 0, which empties the file.
  auto length = optional_unsigned(args, command, "len", 0);
  if (!length) return std::move(length).take_error();
  return done(fs_ops::truncate_file(scope, *target, *length));  // truncate
}

// Commands on an object the page holds.
Answer handle(PluginServices& services, const std::string& command, const json::Value& args) {
  if (command == "read_text_file_lines_next") {
    auto reader = require_resource<LineReader>(services.resources, args, command);
    if (!reader) return std::move(reader).take_error();
    return value(fs_ops::next_line(**reader));
  }
  // write and ftruncate both need an open file, so the lookup is shared.
  auto file = require_resource<FileHandle>(services.resources, args, command);
  if (!file) return std::move(file).take_error();
  if (command == "write") {
    auto bytes = require_bytes(args, command, "data");
    if (!bytes) return std::move(bytes).take_error();
    auto written = fs_ops::write_handle(**file, *bytes);
    if (!written) return std::move(written).take_error();
    // The page gets the number write_handle returned.
    return value(json::Value(*written));
  }
  auto length = optional_unsigned(args, command, "len", 0);
  if (!length) return std::move(length).take_error();
  return done(fs_ops::truncate_handle(**file, *length));  // ftruncate
}

Answer create(PluginServices& services, const std::string& command, const json::Value& args) {
  auto target = allowed(services, args, command, "path");
  if (!target) return std::move(target).take_error();
  auto file = fs_ops::create_file(services.fs_scope, *target);
  if (!file) return std::move(file).take_error();
  // The handle outlives this command in the resource table; the page passes its id to write and
  // ftruncate.
  return value(json::Value(services.resources.add(std::move(*file))));
}

}  // namespace

bool run_fs_command(PluginServices& services, const std::string& command, PluginCall& call) {
  // Stays null for read_file alone, whose bytes take a different answer route. Other unmatched
  // names return false below, before `call` is changed.
  Answer (*run)(PluginServices&, const std::string&, const json::Value&) = nullptr;
  if (command == "exists" || command == "read_dir" || command == "read_text_file" ||
      command == "read_text_file_lines") {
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
  } else if (command != "read_file") {
    return false;
  }
  // Missing or malformed arguments become an empty object, so the handlers can look up keys
  // without checking the type first.
  if (!call.args.is_object()) call.args = json::Value::object();
  // Shared, so handing the work over never copies a large argument.
  auto args = std::make_shared<const json::Value>(std::move(call.args));
  if (!run) {  // read_file
    // The command and the shared arguments are captured by value because the work may outlast this
    // call. `services` is captured by reference and has to outlive the work.
    answer_bytes_from_file_work(services, call, [&services, command, args] {
      return read_whole(services, command, *args);
    });
    return true;
  }
  answer_from_file_work(services, call,
                        [&services, run, command, args] { return run(services, command, *args); });
  // True only says the command was recognised; a failure inside the work is reported through the
  // answer.
  return true;
}

}  // namespace gleanary::shell
