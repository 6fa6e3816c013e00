/*
 * Downloads and installs the driver end to end against local HTTP servers. The fixture serves an
 * index of versions and a zip archive, and an environment variable points the code at that index;
 * download_chromedriver then picks a version, fetches its archive, unpacks the driver and writes
 * installation.json beside it. Tests swap single answers to force a failure at one step, then look
 * at the folder: a failed update must leave the old driver and record, a failed first install must
 * leave neither.
 */
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "chrome/chrome_search.h"
#include "chrome/driver_download.h"
#include "chrome/setup_commands.h"
#include "chrome_test_support.h"
#include "http_server.h"
#include "json/writer.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "zip_builder.h"

namespace fs = std::filesystem;
using namespace gleanary::chrome;
using gleanary::chrome_test::FolderAppHandle;
using gleanary::chrome_test::HttpAnswer;
using gleanary::chrome_test::HttpServer;
using gleanary::chrome_test::deflated_zeros;
using gleanary::chrome_test::make_packed_zip;
using gleanary::chrome_test::make_zip;
using gleanary::chrome_test::write_script;
using gleanary::chrome_test::ZipEntry;
using gleanary::chrome_test::ZipMethod;
using gleanary::json::Value;

namespace {

const char* const kDriverBody = "#!/bin/sh\necho fake driver\n";

using gleanary::testing::read_file;

// Gives the bare names as a set, so a whole folder can be compared in one step; the directory must
// exist, or the iterator throws.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

Value index_entry(const std::string& version, const std::string& url) {
  Value item = {{"platform", "linux64"}, {"url", url}};
  return {{"version", version}, {"downloads", {{"chromedriver", Value::array({item})}}}};
}

class DriverDownload : public ::testing::Test {
 protected:
  // RefusedAnswersAndAddresses calls this again before each case, so it must stay repeatable and
  // put back whatever a case has changed.
  void SetUp() override {
    setenv("GLEANARY_CFT_INDEX_URL", server_.url("/index.json").c_str(), 1);
    // Both versions share 120.0.6099, and the index lists 56 before 109. The 109 archive is not
    // served here; the test that needs it sets it.
    serve_index({index_entry("120.0.6099.56", server_.url("/56/chromedriver-linux64.zip")),
                 index_entry("120.0.6099.109", server_.url("/109/chromedriver-linux64.zip"))});
    server_.set("/56/chromedriver-linux64.zip",
                {200, make_zip({{"chromedriver-linux64/", ""},
                                {"chromedriver-linux64/LICENSE.chromedriver", "license"},
                                {"chromedriver-linux64/chromedriver", kDriverBody}})});
  }
  // Later tests in the same process must not be sent to a server that is gone.
  void TearDown() override { unsetenv("GLEANARY_CFT_INDEX_URL"); }

  void serve_index(std::initializer_list<Value> entries) {
    Value versions = Value::array();
    for (const auto& e : entries) versions.push_back(e);
    server_.set("/index.json", {200, gleanary::json::write(Value{{"versions", versions}}), "application/json"});
  }
  fs::path folder() const { return home_.data_home() / "com.gleanary.app/chromedriver"; }

  // A probe that finds a Chrome script and reads `version` from it.
  ChromeProbe probe_for(const std::string& version) {
    fs::path chrome = home_.path() / "bin/google-chrome";
    write_script(chrome, "echo " + version);
    // The path is captured by value because the probe outlives this function. The return type is
    // spelled out so that the plain path becomes a Result.
    return ChromeProbe{[chrome]() -> gleanary::Result<fs::path> { return chrome; },
                       [](const fs::path& p) { return get_chrome_version(p); }};
  }

  gleanary::testing::TempHome home_;
  FolderAppHandle app_;
  HttpServer server_;
};

}  // namespace

TEST_F(DriverDownload, InstallsTheDriverAndItsRecordAndCleansUp) {
  // Left-overs of an earlier failed download must not survive or be installed.
  fs::create_directories(folder() / "extracted/old");
  std::ofstream(folder() / "extracted/old/chromedriver") << "stale";

  auto record = download_chromedriver(app_, "120.0.6099.300");
  ASSERT_TRUE(record.ok()) << record.error();
  // 300 is not in the index, and both entries agree with it in the first three parts; the expected
  // pick is 56, the one listed first, not the higher 109.
  EXPECT_EQ(record->chromedriver_version, "120.0.6099.56");
  EXPECT_EQ(record->chromedriver_path, folder() / "chromedriver");

  // An exact comparison: the archive and the extraction folder must both be gone.
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"chromedriver", "installation.json"}));
  EXPECT_EQ(read_file(folder() / "chromedriver"), kDriverBody);
  EXPECT_EQ(fs::status(folder() / "chromedriver").permissions() & fs::perms::all, fs::perms(0755));

  std::string text = read_file(folder() / "installation.json");
  // The path goes into a pattern, so each special character in it gets a backslash: com.gleanary
  // becomes com\.gleanary. The time may have a fraction but must be written with the +00:00
  // offset.
  std::regex pretty(
      "\\{\n"
      "  \"chrome_version\": \"120\\.0\\.6099\\.300\",\n"
      "  \"chromedriver_version\": \"120\\.0\\.6099\\.56\",\n"
      "  \"chromedriver_path\": \"" + std::regex_replace((folder() / "chromedriver").string(),
                                                          std::regex(R"([.\\^$|()\[\]{}*+?])"), R"(\$&)") +
      "\",\n"
      "  \"installed_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?\\+00:00\"\n"
      "\\}");
  EXPECT_TRUE(std::regex_match(text, pretty)) << text;

  auto info = get_chromedriver_installation_info(app_, probe_for("120.0.6099.300"));
  ASSERT_TRUE(info.ok()) << info.error();
  // The driver's 56 and Chrome's 300 differ in the last part alone, which does not call for an
  // update.
  EXPECT_EQ(info->serialize(),
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.56","chrome_version":"120.0.6099.300","needs_update":false})");
}

TEST_F(DriverDownload, CommandDetectsChromeAndReplacesAnInstalledDriver) {
  ASSERT_TRUE(download_chromedriver(app_, "120.0.6099.300").ok());
  // This archive keeps the driver in a folder named x and packs it with Zstandard: the driver is
  // found by its file name, not by the usual folder.
  server_.set("/109/chromedriver-linux64.zip",
              {200, make_zip({{"x/chromedriver", "second driver", ZipMethod::kZstd}})});
  auto done = download_chromedriver_for_chrome(app_, probe_for("120.0.6099.109"));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_file(folder() / "chromedriver"), "second driver");
  EXPECT_NE(read_file(folder() / "installation.json").find("\"chromedriver_version\": \"120.0.6099.109\""),
            std::string::npos);

  // The search succeeds but names a file that does not exist, so the failure comes after it; the
  // caller is still told that Chrome is not installed.
  ChromeProbe gone{[&]() -> gleanary::Result<fs::path> { return home_.path() / "no-chrome"; },
                   [](const fs::path& p) { return get_chrome_version(p); }};
  auto refused = download_chromedriver_for_chrome(app_, gone);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Chrome not installed");
}

TEST_F(DriverDownload, ArchiveWithoutDriverLeavesTheFolderAsItWas) {
  ASSERT_TRUE(download_chromedriver(app_, "120.0.6099.300").ok());
  std::string before = read_file(folder() / "installation.json");
  // The file name is matched by case, so this archive counts as having no driver. The failure
  // comes after the download, when an earlier install is already in place and must survive.
  server_.set("/56/chromedriver-linux64.zip", {200, make_zip({{"x/CHROMEDRIVER", "wrong case"}})});

  auto failed = download_chromedriver(app_, "120.0.6099.300");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "File not found: chromedriver");
  EXPECT_EQ(read_file(folder() / "chromedriver"), kDriverBody);
  EXPECT_EQ(read_file(folder() / "installation.json"), before);
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"chromedriver", "installation.json"}));
}

TEST_F(DriverDownload, ZipBombIsRefusedAndTheInstalledDriverStays) {
  ASSERT_TRUE(download_chromedriver(app_, "120.0.6099.300").ok());
  const std::string record = read_file(folder() / "installation.json");
  // 600 MiB of zeros in well under a megabyte, past the real limit of 512 MiB.
  const std::string zeros = deflated_zeros(600);
  using gleanary::chrome_test::PackedEntry;
  // The true size is 600 * 1048576 = 629145600 bytes against a limit of 536870912. The first
  // header admits it; the second claims 1000 bytes, so going by the header would let it through.
  const struct {
    const char* label;
    std::uint32_t announced;
  } cases[] = {
      {"headers tell the size", 600u << 20},
      {"headers play it down", 1000},  // found out only by counting what is written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server_.set("/56/chromedriver-linux64.zip",
                {200, make_packed_zip({PackedEntry{"chromedriver-linux64/chromedriver", zeros,
                                                   ZipMethod::kDeflate, 0, c.announced}})});
    auto failed = download_chromedriver(app_, "120.0.6099.300");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Failed to extract file: archive unpacks to more than 536870912 bytes");
    EXPECT_EQ(names_in(folder()), (std::set<std::string>{"chromedriver", "installation.json"}));
    EXPECT_EQ(read_file(folder() / "chromedriver"), kDriverBody);
    EXPECT_EQ(read_file(folder() / "installation.json"), record);
  }
}

TEST_F(DriverDownload, PlainHttpReachesEveryLoopbackAddress) {
  // The index on [::1] names an archive on "localhost"; the fixture serves 127.0.0.1.
  if (!gleanary::testing::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback here";
  HttpServer index_v6(gleanary::testing::LoopbackServer::Address::kIpv6);
  std::string archive_url = server_.url("/56/chromedriver-linux64.zip");
  archive_url.replace(archive_url.find("127.0.0.1"), 9, "localhost");
  Value versions = Value::array({index_entry("120.0.6099.56", archive_url)});
  index_v6.set("/index.json", {200, gleanary::json::write(Value{{"versions", versions}}), "application/json"});
  setenv("GLEANARY_CFT_INDEX_URL", index_v6.url("/index.json").c_str(), 1);
  ASSERT_EQ(index_v6.url("/").rfind("http://[::1]:", 0), 0u);

  auto record = download_chromedriver(app_, "120.0.6099.300");
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(read_file(folder() / "chromedriver"), kDriverBody);
}

TEST_F(DriverDownload, RefusedAnswersAndAddresses) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* error;  // exact, or a prefix when it ends in ": "
  };
  // The start of the text tells the step: "Failed to fetch" for the index, "Failed to start
  // download" for the archive.
  const Case cases[] = {
      {"index 404", [&] { server_.set("/index.json", {404, "<html>missing</html>", "text/html"}); },
       "Failed to fetch ChromeDriver versions: HTTP status 404"},
      {"index not JSON", [&] { server_.set("/index.json", {200, "<html>hello</html>", "text/html"}); },
       "Failed to parse versions response: "},
      {"index over ftp", [&] { setenv("GLEANARY_CFT_INDEX_URL", "ftp://127.0.0.1/index.json", 1); },
       "Failed to fetch ChromeDriver versions: unsupported URL scheme: ftp"},
      {"index over plain http elsewhere",
       [&] { setenv("GLEANARY_CFT_INDEX_URL", "http://example.com/index.json", 1); },
       "Failed to fetch ChromeDriver versions: plain http is allowed only for loopback addresses"},
      // A name that merely begins like a loopback address is refused before it is looked up.
      {"index on a name that looks like loopback",
       [&] { setenv("GLEANARY_CFT_INDEX_URL", "http://127.0.0.1.nip.io:9/x.json", 1); },
       "Failed to fetch ChromeDriver versions: plain http is allowed only for loopback addresses"},
      {"archive 404",
       [&] { server_.set("/56/chromedriver-linux64.zip", {404, "<html>404</html>", "text/html"}); },
       "Failed to start download: HTTP status 404"},
      {"archive over plain http elsewhere",
       [&] { serve_index({index_entry("120.0.6099.56", "http://example.com/driver.zip")}); },
       "Failed to start download: plain http is allowed only for loopback addresses"},
      {"archive not a zip",
       [&] { server_.set("/56/chromedriver-linux64.zip", {200, "<html>hello</html>", "text/html"}); },
       "Failed to read zip archive: "},
      {"no build for the major",
       [&] { serve_index({index_entry("119.0.1.1", server_.url("/56/chromedriver-linux64.zip"))}); },
       "No compatible ChromeDriver version found for Chrome 120.0.6099.300 (tried multiple matching strategies)"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    auto failed = download_chromedriver(app_, "120.0.6099.300");
    ASSERT_FALSE(failed.ok()) << c.name;
    std::string want = c.error;
    // Parser messages are left open: an error ending in a colon and a blank is compared as a
    // prefix. The size test keeps size() - 2 from wrapping below zero.
    if (want.size() > 2 && want.substr(want.size() - 2) == ": ") {
      EXPECT_EQ(failed.error().rfind(want, 0), 0u) << c.name << ": " << failed.error();
    } else {
      EXPECT_EQ(failed.error(), want) << c.name;
    }
    EXPECT_FALSE(fs::exists(folder() / "chromedriver")) << c.name;
    EXPECT_FALSE(fs::exists(folder() / "installation.json")) << c.name;
  }
}

namespace {

// 64 * 1048576 = 67108864, the number that the refusal text must contain.
constexpr std::size_t kArchiveLimit = 64u << 20;

// The driver's archive padded with a stored entry to exactly `size` bytes.
std::string driver_zip_of_size(std::size_t size) {
  auto zip_with = [](std::size_t padding) {
    return make_zip({{"chromedriver-linux64/chromedriver", kDriverBody},
                     {"chromedriver-linux64/padding", std::string(padding, 'p'), ZipMethod::kStored}});
  };
  // A stored entry grows the archive by one byte for each byte of padding. If the archive without
  // padding takes 400 bytes, a request for 1000 pads with 600. `size` must not be below that base,
  // or the unsigned subtraction wraps.
  return zip_with(size - zip_with(0).size());
}

}  // namespace

TEST_F(DriverDownload, ArchiveSizeLimitHoldsHoweverTheLengthIsTold) {
  using Framing = gleanary::testing::HttpResponse::Framing;
  const std::string at_limit = driver_zip_of_size(kArchiveLimit);
  ASSERT_EQ(at_limit.size(), kArchiveLimit);
  // Not a zip at all: the size must be refused before the content matters.
  const std::string over_limit(kArchiveLimit + 1, '\0');
  // The cases keep pointers into this string, so it has to live as long as they do.
  const std::string refused = "Failed to download file: response larger than 67108864 bytes";
  struct Case {
    const char* name;
    HttpAnswer answer;
    const char* error;  // "" when the driver gets installed
  };
  auto answer = [](std::string body, Framing framing, std::uint64_t announced = 0) {
    return HttpAnswer{200, std::move(body), "application/zip", framing, announced};
  };
  // An announced length is answered with a small body held back until the client has
  // hung up or waited 10 s: a client that refuses the length never gets a byte of it.
  const std::string held(1 << 20, '\0');
  // Refusal is tested for a length stated up front, for a body that ends when the connection
  // closes and for chunks. Exactly 67108864 bytes must then pass, with a true length, without one
  // and in chunks.
  const Case cases[] = {
      {"announced one byte over", answer(held, Framing::kAnnounced, kArchiveLimit + 1), refused.c_str()},
      {"announced 200 MB", answer(held, Framing::kAnnounced, 200'000'000), refused.c_str()},
      {"unannounced one byte over", answer(over_limit, Framing::kClose), refused.c_str()},
      {"chunked one byte over", answer(over_limit, Framing::kChunked), refused.c_str()},
      {"announced at the limit", answer(at_limit, Framing::kLength), ""},
      {"unannounced at the limit", answer(at_limit, Framing::kClose), ""},
      {"chunked at the limit", answer(at_limit, Framing::kChunked), ""},
  };
  // Archives come from a server of their own, so its byte count is theirs alone.
  HttpServer archives;
  serve_index({index_entry("120.0.6099.56", archives.url("/chromedriver-linux64.zip"))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An install from an earlier case would upset the empty-folder check of a later refusal.
    fs::remove_all(folder());
    archives.set("/chromedriver-linux64.zip", c.answer);
    // The counter runs on over the cases, so it is compared with its value before this download.
    const std::uint64_t sent_before = archives.body_bytes_sent();

    auto record = download_chromedriver(app_, "120.0.6099.300");

    if (*c.error == '\0') {
      ASSERT_TRUE(record.ok()) << record.error();
      EXPECT_EQ(names_in(folder()), (std::set<std::string>{"chromedriver", "installation.json"}));
      EXPECT_EQ(read_file(folder() / "chromedriver"), kDriverBody);
      continue;
    }
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.error(), c.error);
    // Neither the archive nor a partial file of it is left, and nothing was installed.
    EXPECT_EQ(names_in(folder()), std::set<std::string>{});
    if (c.answer.framing == Framing::kAnnounced) {
      // An unchanged count shows that the stated length alone led to the refusal. With the other
      // framings the client has to read to find out, so they are not held to this.
      EXPECT_EQ(archives.body_bytes_sent(), sent_before) << "the body was read";
    }
  }
}
