/*
 * Maps a target to the path created for it; remembering a target again replaces its earlier path.
 */
#include "scrapper/run_files.h"

namespace gleanary::scrapper {

std::optional<std::string> RunFiles::created_for(const std::string& target) const {
  auto it = created_.find(target);
  if (it == created_.end()) return std::nullopt;
  return it->second;
}

void RunFiles::remember(const std::string& target, const std::string& path) {
  created_[target] = path;
}

}  // namespace gleanary::scrapper
