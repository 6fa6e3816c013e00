#pragma once
// Paths and tool output as text for lines and replies: always valid UTF-8.
#include <filesystem>
#include <string>
#include <string_view>

namespace gleanary::chrome {

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

inline std::string display(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace gleanary::chrome
