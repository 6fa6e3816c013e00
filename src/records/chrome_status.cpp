/*
 * Writes the Chrome and driver reports as JSON or debug text, and converts the installation record
 * to and from its file text. That record is the only one here whose writing can fail, because its
 * path may hold bytes that are not UTF-8. to_pretty_json builds on to_json and so passes on that
 * failure, and from_json_text reads back the same four keys.
 */
#include "records/chrome_status.h"

#include <fmt/format.h>

#include "common/utf8.h"
#include "json/failure.h"
#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"

namespace gleanary::records {
namespace {

constexpr std::string_view kInvalidPath = "path contains invalid UTF-8 characters";

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

json::Value ChromeInfo::to_json() const {
  json::Value v = json::Value::object();
  v["version"] = version;
  v["path"] = path;
  v["is_installed"] = is_installed;
  return v;
}

std::string ChromeInfo::serialize() const { return json::write(to_json()); }

std::string ChromeInfo::debug_text() const {
  // Doubled braces are fmt's escape for a literal brace; single ones mark the arguments.
  return fmt::format("ChromeInfo {{ version: {}, path: {}, is_installed: {} }}", json::debug_quoted(version),
                     json::debug_quoted(path), bool_text(is_installed));
}

json::Value ChromeDriverInstallationInfo::to_json() const {
  json::Value v = json::Value::object();
  v["is_installed"] = is_installed;
  // Both versions are optional, and their keys are written even when there is no value.
  v["chromedriver_version"] = or_null(chromedriver_version);
  v["chrome_version"] = or_null(chrome_version);
  v["needs_update"] = needs_update;
  return v;
}

std::string ChromeDriverInstallationInfo::serialize() const { return json::write(to_json()); }

Result<json::Value> ChromeDriverInstallation::to_json() const {
  // A path on Linux is a string of arbitrary bytes, while JSON text has to be valid UTF-8. The
  // check comes before any member is written, so a failure leaves no half-built object.
  if (!is_valid_utf8(chromedriver_path.native())) return make_error(std::string(kInvalidPath));
  json::Value v = json::Value::object();
  v["chrome_version"] = chrome_version;
  v["chromedriver_version"] = chromedriver_version;
  v["chromedriver_path"] = chromedriver_path.native();
  v["installed_at"] = installed_at;
  return v;
}

Result<std::string> ChromeDriverInstallation::to_pretty_json() const {
  auto object = to_json();
  // `object` is a Result, so its error is moved out and handed on unchanged.
  if (!object) return std::move(object).take_error();
  std::string out = "{";
  bool first = true;
  for (const auto& [key, member] : object->items()) {
    // The separator comes before each member: the first follows the brace with a line break and
    // two spaces, later ones add a comma in front. The text starts as {, line break, two spaces,
    // "chrome_version": and the closing brace gets its own line.
    out += first ? "\n  " : ",\n  ";
    first = false;
    json::write_string(out, key);
    out += ": ";
    // Members are written by the ordinary writer, with no added indent. That is enough while all
    // four are plain strings; a nested object would need its own indentation.
    json::write(out, member);
  }
  out += "\n}";
  return out;
}

Result<ChromeDriverInstallation> ChromeDriverInstallation::from_json_text(std::string_view text) {
  ChromeDriverInstallation r;
  // The fields point into `r`, which is filled while the text is parsed. A key renamed here must
  // be renamed in to_json too, or records already written can no longer be read.
  return json::decoded(r, json::read_record_text(text, "ChromeDriverInstallation",
                                                 {json::field("chrome_version", r.chrome_version),
                                                  json::field("chromedriver_version", r.chromedriver_version),
                                                  json::field("chromedriver_path", r.chromedriver_path),
                                                  json::field("installed_at", r.installed_at)}));
}

std::string ChromeDriverInstallation::debug_text() const {
  return fmt::format(
      "ChromeDriverInstallation {{ chrome_version: {}, chromedriver_version: {}, chromedriver_path: {}, "
      "installed_at: {} }}",
      json::debug_quoted(chrome_version), json::debug_quoted(chromedriver_version),
      json::debug_quoted(chromedriver_path.native()), json::debug_quoted(installed_at));
}

}  // namespace gleanary::records
