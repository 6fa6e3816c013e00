/*
 * Writes extracted HTML to a file under the output folder and returns the path used. The name is
 * built from the base name without its suffix, a timestamp and, for one of several elements, a
 * number. The folder is resolved and created first, and a failure at any step comes back as an
 * error.
 */
#include "scrapper/commands/html_files.h"

#include <filesystem>
#include <system_error>

#include "logging/console.h"
#include "platform/file_writes.h"
#include "scrapper/command_context.h"
#include "scrapper/file_timestamp.h"
#include "scrapper/output_folder.h"

namespace gleanary::scrapper::commands {
using logging::console_line;

std::string html_base_name(std::string base_filename) {
  constexpr std::string_view kSuffix = ".html";
  // Repeats until no suffix is left, so "page.html.html" becomes "page". The comparison is
  // case-sensitive and keeps "page.HTML" whole.
  while (base_filename.size() >= kSuffix.size() &&
         base_filename.compare(base_filename.size() - kSuffix.size(), kSuffix.size(), kSuffix) ==
             0) {
    base_filename.resize(base_filename.size() - kSuffix.size());
  }
  return base_filename;
}

std::string html_file_name(const std::string& base_filename, std::optional<std::size_t> index,
                           SystemTime at) {
  std::string name = html_base_name(base_filename) + "_" + file_timestamp(at);
  // Counts from one in the name, so index 0 gives "_1"; this keeps files apart when elements share
  // a timestamp.
  if (index) name += "_" + std::to_string(*index + 1);
  return name + ".html";
}

Result<std::string> save_html_to_file(const std::string& html, const std::string& save_location,
                                      const std::string& base_filename,
                                      std::optional<std::size_t> index) {
  console_line("🔍 save_html_to_file called with: save_location='" + save_location +
               "', base_filename='" + base_filename + "', index=" +
               (index ? "Some(" + std::to_string(*index) + ")" : std::string("None")) +
               ", html_length=" + std::to_string(html.size()));
  auto folder = output_folder(save_location);
  if (!folder) return folder;
  std::error_code ec;
  // A failed check also reads as absent, and the creation below then sets the error code afresh.
  if (!std::filesystem::exists(*folder, ec)) {
    console_line("🔍 Creating directory: " + *folder);
    std::filesystem::create_directories(*folder, ec);
    if (ec) return make_error(ec.message());
  } else {
    console_line("🔍 Directory already exists: " + *folder);
  }
  const std::string path = *folder + "/" + html_file_name(base_filename, index);
  if (auto written = platform::replace_file(path, html); !written) {
    return std::move(written).take_error();
  }
  console_line("✅ HTML content saved to: " + path);
  return path;
}

}  // namespace gleanary::scrapper::commands
