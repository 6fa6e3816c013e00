/*
 * Answers path commands from the page, working on the path's text and not looking at whether the
 * file exists. run_path_command picks a handler by the shape of the arguments: one path, a list of
 * paths, or a base directory with an optional path. The handler returns a JSON value or an error,
 * and a single reply at the end sends either. Most results pass through normalized(), so they come
 * back with dots folded and no trailing slash.
 */
#include <filesystem>

#include "shell/plugins/base_directories.h"
#include "shell/base/args.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// "." and ".." folded away, no trailing separator except the root's; "." for nothing.
fs::path normalized(const fs::path& p) {
  // Folding is done on the text alone, so "a/link/.." becomes "a" wherever link points.
  fs::path n = p.lexically_normal();
  // lexically_normal turns "a/b/.." into "a/", and the loop cuts that to "a". The size test keeps
  // "/" whole.
  std::string text = n.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? fs::path(".") : fs::path(text);
}

// {"a", "b", "../c"} gives "a/c", and an empty list gives ".".
fs::path joined(const std::vector<std::string>& parts) {
  fs::path p;
  for (const std::string& part : parts) p /= part;  // an absolute part starts over
  return normalized(p);
}

std::string basename_of(const std::string& path, const std::string& ext) {
  std::string name = normalized(path).filename().native();
  // An empty path normalises to ".", which is no file name, so the answer is empty text.
  if (name == "/" || name == ".") name.clear();
  // The extension is matched as given, dot included: "a.txt" without ".txt" is "a", without "txt"
  // it is "a.". A name equal to the extension is kept whole.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.erase(name.size() - ext.size());
  }
  return name;
}

std::string dirname_of(const std::string& path) {
  const fs::path p = normalized(path);
  if (p == "/") return "/";
  // A bare name such as "a" has no parent and gives empty text, not ".".
  return p.parent_path().native();
}

std::string extname_of(const std::string& path) {
  // "a.tar.gz" gives "gz". A name like ".profile" counts as having no extension.
  std::string ext = normalized(path).extension().native();
  if (!ext.empty()) ext.erase(0, 1);  // without its dot
  return ext;
}

// The commands that take one `path`.
Result<json::Value> on_path(const PluginArgs& args) {
  TAKE_ARG(path, args.text("path"));
  const std::string& command = args.command();
  if (command == "basename") {
    TAKE_ARG(ext, args.optional_text("ext"));
    return json::Value(basename_of(*path, ext->value_or("")));
  }
  if (command == "dirname") return json::Value(dirname_of(*path));
  if (command == "extname") return json::Value(extname_of(*path));
  if (command == "is_absolute") return json::Value(fs::path(*path).is_absolute());
  return json::Value(normalized(*path).native());  // normalize
}

// The commands that take a list `paths`.
Result<json::Value> on_paths(const PluginArgs& args) {
  TAKE_ARG(parts, args.texts("paths"));
  fs::path p = joined(*parts);
  // join leaves a relative result relative, while resolve puts it under the process's current
  // directory. If that directory can't be read, current_path(ec) gives an empty path and the
  // result stays relative.
  if (args.command() == "resolve" && p.is_relative()) {
    std::error_code ec;
    p = normalized(fs::current_path(ec) / p);
  }
  return json::Value(p.native());
}

Result<json::Value> on_directory(PluginServices& services, const PluginArgs& args) {
  TAKE_ARG(found, args.value("directory"));
  const json::Value* code = *found;
  if (!code->is_number() && !code->is_string()) {
    return args.wrong_type("directory", "a base directory code or name");
  }
  TAKE_ARG(rest, args.optional_text("path"));
  TAKE_ARG(folder, base_directory(*code, services.context.config.identifier));
  // A missing and an empty `path` are treated alike: both give the base folder as it came.
  if (*rest && !(*rest)->empty()) return json::Value(normalized(*folder / **rest).native());
  return json::Value(folder->native());
}

}  // namespace

bool run_path_command(PluginServices& services, const std::string& command, PluginCall& call) {
  const PluginArgs args(call.args, command);
  // Placeholder that each answering branch overwrites. The last branch returns before any reply is
  // sent.
  Result<json::Value> answer = make_error("");
  if (command == "basename" || command == "dirname" || command == "extname" ||
      command == "is_absolute" || command == "normalize") {
    answer = on_path(args);
  } else if (command == "join" || command == "resolve") {
    answer = on_paths(args);
  } else if (command == "resolve_directory") {
    answer = on_directory(services, args);
  } else {
    return false;
  }
  reply_json(call, std::move(answer));
  return true;
}

}  // namespace gleanary::shell
