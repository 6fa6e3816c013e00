/*
 * Resolves the folder for output files and screens their names. The Downloads folder is looked up
 * only for a path that is not absolute, so an absolute one works even where that lookup fails.
 */
#include "scrapper/output_folder.h"

#include <filesystem>

#include "platform/folders.h"

namespace gleanary::scrapper {

Result<std::string> output_folder(const std::string& folder) {
  if (std::filesystem::path(folder).is_absolute()) return folder;
  auto downloads = platform::download_dir();
  if (!downloads) return std::move(downloads).take_error();
  // Joining an empty path would add a trailing separator, hence the separate case.
  return folder.empty() ? downloads->string() : (*downloads / folder).string();
}

Status check_file_name(const std::string& name) {
  if (name.find('\0') == std::string::npos) return {};
  return make_error("Invalid file name '" + name + "': a file name must not hold a NUL character");
}

}  // namespace gleanary::scrapper
