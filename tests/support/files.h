#pragma once
// Reading what the code under test wrote.
#include <filesystem>
#include <string>

namespace gleanary::testing {

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace gleanary::testing
