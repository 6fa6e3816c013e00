/*
 * Reads whole files into strings and writes shell scripts with their mode set.
 */
#include "support/files.h"

#include <fstream>
#include <sstream>

namespace gleanary::testing {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_script(const std::filesystem::path& path, const std::string& body, bool executable) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the script is written out before
  // its mode changes.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
}

}  // namespace gleanary::testing
