#pragma once
// The executable search of PATH and the file tests it rests on.
#include <filesystem>
#include <optional>
#include <string_view>

namespace gleanary::platform {

// Whether anything is at `path` (links followed); what cannot be examined counts as absent.
bool path_exists(const std::filesystem::path& path);

// A regular file (links followed) that we may execute.
bool is_executable_file(const std::filesystem::path& path);

// The first PATH directory holding an executable `name`. Empty and relative PATH entries
// are passed over, so nothing is ever picked up from the current directory.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace gleanary::platform
