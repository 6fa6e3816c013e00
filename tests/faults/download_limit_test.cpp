// Endless downloads during the driver set-up end at their size limit with the download's
// failure text instead of filling memory or disk, and nothing gets installed or left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/app_handle.h"
#include "chrome/app_identity.h"
#include "chrome/driver_download.h"
#include "faults/endless_server.h"
#include "json/writer.h"
#include "platform/folders.h"
#include "support/temp_home.h"

namespace gleanary::faults {
namespace {

namespace fs = std::filesystem;

class FolderAppHandle : public app::AppHandle {
 public:
  Result<fs::path> app_data_dir() const override {
    auto roaming = platform::roaming_app_data_dir();
    if (!roaming) return make_error(roaming.error());
    return *roaming / std::string(chrome::kAppIdentifier);
  }
  Status emit(const std::string&, const std::string&) override { return {}; }
};

std::string index_for(const std::string& archive_url) {
  json::Value item = {{"platform", "linux64"}, {"url", archive_url}};
  json::Value entry = {{"version", "120.0.6099.56"},
                       {"downloads", {{"chromedriver", json::Value::array({item})}}}};
  return json::write(json::Value{{"versions", json::Value::array({entry})}});
}

struct EndlessCase {
  const char* what;
  bool endless_index;       // the index itself never ends
  const char* failure;      // how the set-up's failure text begins
};

TEST(EndlessDownload, EndsAtTheSizeLimitAndInstallsNothing) {
  const EndlessCase cases[] = {
      {"archive", false, "Failed to download file: response larger than "},
      {"index", true, "Failed to parse versions response: response larger than "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempHome home;
    EndlessServer server({});
    // The archive path is never a fixed one, so it streams without end.
    EndlessServer index_server({{"/index.json", index_for(server.url("/chromedriver-linux64.zip"))}});
    const std::string index_url =
        c.endless_index ? server.url("/index.json") : index_server.url("/index.json");
    setenv("GLEANARY_CFT_INDEX_URL", index_url.c_str(), 1);

    FolderAppHandle app;
    auto installed = chrome::download_chromedriver(app, "120.0.6099.56");
    unsetenv("GLEANARY_CFT_INDEX_URL");

    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().rfind(c.failure, 0), 0u) << installed.error();
    // The limit, not the stream, ended it: far less than a gigabyte went out.
    EXPECT_LT(server.streamed(), 1ull << 30);
    const fs::path folder = *app.app_data_dir() / "chromedriver";
    EXPECT_FALSE(fs::exists(folder / "chromedriver"));
    EXPECT_FALSE(fs::exists(folder / "installation.json"));
    // Nor is any part of the endless stream kept on disk.
    if (fs::exists(folder)) EXPECT_TRUE(fs::is_empty(folder));
  }
}

}  // namespace
}  // namespace gleanary::faults
