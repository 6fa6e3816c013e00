/*
 * Picks one driver download for a Chrome version by ranking the entries of the index.
 * choose_driver_build splits the wanted version once, keeps the entries that offer a download for
 * the platform and share the major version, sorts them by closeness and answers with the version
 * and URL of the first. Candidates point into the caller's JSON, while the result holds its own
 * strings. When nothing fits, the tail of the index is printed before the error is returned.
 */
#include "chrome/version_index.h"
#include "logging/console.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

namespace gleanary::chrome {
using logging::console_line;

namespace {

constexpr const char* kDefaultIndexUrl =
    "https://googlechromelabs.github.io/chrome-for-testing/known-good-versions-with-downloads.json";

struct VersionParts {
  std::string major = "0", minor = "0", build = "0";
};

// Parts stay text and are compared as text. "120.0.6099.109" gives 120, 0 and 6099, and the fourth
// part is dropped; "120" gives 120, 0 and 0, because missing parts keep their defaults.
VersionParts split_version(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  VersionParts v;
  if (parts.size() > 0) v.major = parts[0];
  if (parts.size() > 1) v.minor = parts[1];
  if (parts.size() > 2) v.build = parts[2];
  return v;
}

// Points into the index, so it is usable only while that JSON is alive and unchanged.
struct Candidate {
  const json::Value* entry;
  int priority;
};

// 0 exact, 1 same major.minor.build, 2 same major.minor, 3 same major; -1 otherwise.
int priority_of(const std::string& version, const std::string& chrome, const VersionParts& want) {
  // With 120.0.6099.109 wanted, 120.0.6099.71 gives 1, 120.0.6100.5 gives 2, 120.1.6099.109 gives
  // 3 and 121.0.6099.109 gives -1. Each test relies on the ones before it having found the earlier
  // parts equal.
  if (version == chrome) return 0;
  VersionParts have = split_version(version);
  if (have.major != want.major) return -1;
  if (have.minor != want.minor) return 3;
  if (have.build != want.build) return 2;
  return 1;
}

const char* priority_line(int priority) {
  switch (priority) {
    case 0: return "Found exact match: {}";
    case 1: return "Found same major.minor.build: {}";
    case 2: return "Found same major.minor: {}";
    default: return "Found same major version: {}";
  }
}

// Null covers both a missing key and one of the wrong type, so the caller can skip such an entry
// instead of failing on it.
const json::Value* driver_items(const json::Value& entry) {
  auto downloads = entry.find("downloads");
  if (downloads == entry.end() || !downloads->is_object()) return nullptr;
  auto items = downloads->find("chromedriver");
  if (items == downloads->end() || !items->is_array()) return nullptr;
  return &*items;
}

void list_latest_versions(const json::Value& versions) {
  console_line("Available ChromeDriver versions:");
  std::size_t shown = 0;
  // Goes backwards from the end of the array; the versions themselves are not compared.
  for (auto it = versions.rbegin(); it != versions.rend() && shown < 10; ++it, ++shown) {
    auto version = it->find("version");
    // Entries before a malformed one were all read, so every entry here has a text version.
    if (version != it->end() && version->is_string()) {
      console_line(fmt::format("  - {}", version->get_ref<const std::string&>()));
    }
  }
}

}  // namespace

std::string driver_index_url() {
  const char* env = std::getenv("GLEANARY_CFT_INDEX_URL");
  // A variable that is set but empty counts as unset.
  return env && *env ? env : kDefaultIndexUrl;
}

const json::Value* find_platform_download(const json::Value& items) {
  if (!items.is_array()) return nullptr;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    auto platform = item.find("platform");
    if (platform != item.end() && platform->is_string() &&
        platform->get_ref<const std::string&>() == kDriverPlatform) {
      return &item;
    }
  }
  return nullptr;
}

Result<ChosenBuild> choose_driver_build(const json::Value& index, const std::string& chrome_version) {
  if (!index.is_object()) return make_error("Invalid versions format");
  auto versions = index.find("versions");
  if (versions == index.end() || !versions->is_array()) return make_error("Invalid versions format");

  console_line(fmt::format("Target platform: {}", kDriverPlatform));
  VersionParts want = split_version(chrome_version);
  console_line(fmt::format("Chrome version parts - Major: {}, Minor: {}, Build: {}", want.major, want.minor,
                  want.build));

  std::vector<Candidate> candidates;
  for (const auto& entry : *versions) {
    auto version = entry.is_object() ? entry.find("version") : entry.end();
    // One malformed entry fails the whole choice, even after a match was found, whereas an entry
    // without a fitting download is merely skipped below.
    if (!entry.is_object() || version == entry.end() || !version->is_string()) {
      return make_error("Invalid version format");
    }
    const json::Value* items = driver_items(entry);
    // Filtering before ranking lets a near version with a download win over an exact one that has
    // none for this platform.
    if (!items || !find_platform_download(*items)) continue;
    const auto& text = version->get_ref<const std::string&>();
    int priority = priority_of(text, chrome_version, want);
    if (priority < 0) continue;
    console_line(fmt::format(fmt::runtime(priority_line(priority)), text));
    // Exact matches go to the front, so the last one in the index ends up first.
    if (priority == 0) candidates.insert(candidates.begin(), Candidate{&entry, 0});
    else candidates.push_back(Candidate{&entry, priority});
  }
  // Stability keeps index order among equals: priorities met as 3, 1, 1, 2 become 1, 1, 2, 3 with
  // the earlier of the two 1s in front.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.priority < b.priority; });

  if (candidates.empty()) {
    list_latest_versions(*versions);
    return make_error(fmt::format(
        "No compatible ChromeDriver version found for Chrome {} (tried multiple matching strategies)",
        chrome_version));
  }
  const Candidate& best = candidates.front();
  const auto& version = (*best.entry)["version"].get_ref<const std::string&>();
  console_line(fmt::format("Selected ChromeDriver version: {} (priority: {})", version, best.priority));
  // Neither pointer can be null here, since the loop admitted the entry only after the same two
  // lookups succeeded.
  const json::Value* item = find_platform_download(*driver_items(*best.entry));
  auto url = item->find("url");
  // A missing URL ends the choice with an error; the next candidate is not tried.
  if (url == item->end() || !url->is_string()) return make_error("Invalid download URL");
  return ChosenBuild{version, url->get_ref<const std::string&>()};
}

}  // namespace gleanary::chrome
