#include "scrapper/output_folder.h"

#include <filesystem>

#include "platform/folders.h"

namespace gleanary::scrapper {

Result<std::string> output_folder(const std::string& folder) {
  if (std::filesystem::path(folder).is_absolute()) return folder;
  auto downloads = platform::download_dir();
  if (!downloads) return std::move(downloads).take_error();
  return folder.empty() ? downloads->string() : (*downloads / folder).string();
}

Status check_file_name(const std::string& name) {
  // A NUL would end the name early for the system, with whatever came before it.
  const bool plain = name.find('\0') == std::string::npos && name != "." && name != ".." &&
                     std::filesystem::path(name).filename() == name;
  if (plain) return {};
  return make_error("Invalid file name '" + name +
                    "': a file name must be a plain name inside its folder, without '/' and "
                    "not '.' or '..'");
}

}  // namespace gleanary::scrapper
