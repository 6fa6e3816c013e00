#pragma once
// What the Chrome management reports (ChromeInfo, ChromeDriverInstallationInfo) and the
// installation record it keeps as `installation.json` in the driver folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::records {

struct ChromeInfo {
  std::string version;
  std::string path;
  bool is_installed = false;

  json::Value to_json() const;
  std::string serialize() const;
  // ChromeInfo { version: "…", path: "…", is_installed: true }
  std::string debug_text() const;
};

struct ChromeDriverInstallationInfo {
  bool is_installed = false;
  std::optional<std::string> chromedriver_version;
  std::optional<std::string> chrome_version;
  bool needs_update = false;

  json::Value to_json() const;
  std::string serialize() const;
};

struct ChromeDriverInstallation {
  std::string chrome_version;
  std::string chromedriver_version;
  std::filesystem::path chromedriver_path;
  std::string installed_at;

  // Fails with "path contains invalid UTF-8 characters" for a path that is not valid text.
  Result<json::Value> to_json() const;
  // The content of `installation.json`: two-space indent, no line break after the brace.
  Result<std::string> to_pretty_json() const;
  // From the text of `installation.json`, in one pass; failures end with " at line {} column {}".
  static Result<ChromeDriverInstallation> from_json_text(std::string_view text);
  // ChromeDriverInstallation { chrome_version: "…", chromedriver_version: "…", ... }
  std::string debug_text() const;
};

}  // namespace gleanary::records
