#pragma once
// Reading what the code under test wrote, and writing the scripts it runs.
#include <filesystem>
#include <string>

namespace gleanary::testing {

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A shell script at `path`, its folder made as needed; executable unless told otherwise.
void write_script(const std::filesystem::path& path, const std::string& body, bool executable = true);

}  // namespace gleanary::testing
