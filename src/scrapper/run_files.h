#pragma once
// The CSV files a run has created so far. A run that exports again to a file it created
// itself (a loop over pages) adds its rows to that file instead of starting it anew; the next
// run starts afresh.
#include <map>
#include <optional>
#include <string>

namespace gleanary::scrapper {

class RunFiles {
 public:
  // The path this run created for `target` (what the export asked for: folder and name).
  std::optional<std::string> created_for(const std::string& target) const;
  void remember(const std::string& target, const std::string& path);

 private:
  std::map<std::string, std::string> created_;
};

}  // namespace gleanary::scrapper
