#pragma once
// The files of migrations/, embedded byte for byte at build time (cmake/embed.cmake).
#include <cstddef>
#include <string_view>

namespace gleanary::db::embedded {

struct EmbeddedFile {
  std::string_view name;   // file name, e.g. "0001_create_projects.sql"
  std::string_view bytes;  // the file's exact content
  std::string_view sha384;  // of `bytes`, 96 lowercase hex digits
};

extern const EmbeddedFile kMigrationFiles[];
extern const std::size_t kMigrationFileCount;

}  // namespace gleanary::db::embedded
