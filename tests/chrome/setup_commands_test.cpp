/*
 * Checks how the set-up code decides whether Chrome is present, which ChromeDriver counts as
 * installed and whether an update is needed, using shell scripts and files laid out in a temporary
 * home. The table-driven suite arranges a driver folder, builds a probe that replaces the search
 * of the real machine, and compares three commands with the expected JSON or error text. The tests
 * after it work directly on the record file, the console and log output, and the choice between a
 * driver in the user's folder and the system's.
 */
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chrome/chrome_search.h"
#include "chrome/distribution_driver.h"
#include "chrome/driver_folder.h"
#include "chrome/setup_commands.h"
#include "chrome_test_support.h"
#include "db/invoke_session.h"
#include "logging/logger.h"
#include "records/chrome_status.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace gleanary::chrome;
using gleanary::chrome_test::FolderAppHandle;
using gleanary::chrome_test::NoFolderAppHandle;
using gleanary::chrome_test::write_script;
using gleanary::records::ChromeDriverInstallation;

namespace {

// The fake browser reports kV, and kD is the driver version in most records. They share the major
// 120 but differ in the last part, so an answer that mixed up the two would not match.
const std::string kV = "120.0.6099.109";
const std::string kD = "120.0.6099.56";

// With kGoneAtCheck the search succeeds but names a file that does not exist. With kVersionFails
// the browser runs and exits with 0 but prints nothing.
enum class Chrome { kSearchFails, kGoneAtCheck, kVersionFails, kFound };
// kUnresolvable means that the app handle cannot name a data folder, while kEmpty means that the
// folder has not been created yet. kRecordFileMissing has a record whose driver file is absent.
enum class Folder {
  kUnresolvable, kEmpty, kDriverOnly, kRecordFileMissing, kRecordOtherVersion, kRecordSameVersion,
  kRecordEndless,    // a driver, and a record that links to /dev/zero
  kRecordOtherMajor, // a driver and its record, both for the browser before its upgrade
};
// The driver the distribution installed beside the browser, if any, and its version.
enum class System { kNone, kSameMajor, kOtherMajor };

// Each expected answer is one string, either the serialized result or the bare error message, so
// rows for success and failure have the same shape.
struct Row {
  const char* name;
  Chrome chrome;
  Folder folder;
  const char* detect;  // ChromeInfo JSON (with {path}) or the error
  const char* check;   // "true" / "false" or the error
  const char* info;    // ChromeDriverInstallationInfo JSON or the error
  System system = System::kNone;
};

// GoogleTest finds this overload through the namespace of Row and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SetupCommands : public ::testing::TestWithParam<Row> {
 protected:
  fs::path folder() const { return home_.data_home() / "com.gleanary.app/chromedriver"; }
  fs::path chrome() const { return home_.path() / "bin/google-chrome"; }

  fs::path system_driver() const { return home_.path() / "usr/lib/chromium/chromedriver"; }

  // Builds the probe that the commands use in place of the real machine. Its list of system places
  // starts with an empty entry and a path that does not exist, so the search has to pass over both
  // to reach the system driver.
  ChromeProbe probe(Chrome kind, System system = System::kNone) {
    if (system != System::kNone) {
      // The same-major version differs from both kV and kD, so the version in an answer shows
      // which driver it came from.
      const std::string version = system == System::kSameMajor ? "120.0.6099.71" : "119.0.6045.105";
      write_script(system_driver(), "echo 'ChromeDriver " + version + " (0a1b-refs/branch-heads/1@{#1})'");
    }
    // The script ignores its arguments, so it prints the same text however the version is asked
    // for.
    write_script(chrome(), kind == Chrome::kVersionFails ? "exit 0" : "echo Google Chrome " + kV);
    fs::path path = kind == Chrome::kGoneAtCheck ? home_.path() / "removed-chrome" : chrome();
    bool fails = kind == Chrome::kSearchFails;
    // The lambda captures by value because the returned probe is used after this function's locals
    // are gone.
    return ChromeProbe{[path, fails]() -> gleanary::Result<fs::path> {
                         if (fails) return gleanary::make_error("Chrome not found on system");
                         return path;
                       },
                       [](const fs::path& p) { return get_chrome_version(p); },
                       {std::nullopt, home_.path() / "opt/chromedriver", system_driver()}};
  }

  // Builds the folder in layers, driver first and then record, and returns as soon as the
  // requested state is reached.
  void arrange(Folder kind) {
    // The folder is not created for these two kinds, so with kEmpty the commands meet a home in
    // which it does not exist yet.
    if (kind == Folder::kUnresolvable || kind == Folder::kEmpty) return;
    fs::create_directories(folder());
    fs::path driver = folder() / "chromedriver";
    // For kRecordFileMissing the record written below still names this path, although nothing is
    // there.
    if (kind != Folder::kRecordFileMissing) write_script(driver, "exit 0");
    if (kind == Folder::kDriverOnly) return;
    if (kind == Folder::kRecordEndless) {
      fs::create_symlink("/dev/zero", folder() / "installation.json");
      return;
    }
    const std::string old_version = "119.0.6045.105";
    // The first field is the browser version the record was made for, the second the driver's own.
    // kRecordOtherVersion gives 119.0.6045.105 with 120.0.6099.56, so only the browser changed;
    // kRecordOtherMajor gives 119.0.6045.105 for both; kRecordSameVersion gives 120.0.6099.109
    // with 120.0.6099.56.
    ChromeDriverInstallation record{kind == Folder::kRecordSameVersion ? kV : old_version,
                                    kind == Folder::kRecordOtherMajor ? old_version : kD, driver,
                                    "2024-01-01T00:00:00+00:00"};
    // The temporary stream is closed at the end of this statement, so the record is complete on
    // disk before a command reads it.
    std::ofstream(folder() / "installation.json") << *record.to_pretty_json();
  }

  // Replaces the first {path}, six characters long, with the real path, which is known only at run
  // time. Text without the marker, such as an error, comes back unchanged.
  static std::string fill(std::string text, const std::string& path) {
    auto at = text.find("{path}");
    if (at != std::string::npos) text.replace(at, 6, path);
    return text;
  }

  // The record's bytes; a record that is no regular file (a link to an endless device) stays unread.
  std::string record_text() const {
    const fs::path record = folder() / "installation.json";
    // is_regular_file follows links, so a link to /dev/zero counts as no regular file and gives an
    // empty string, as a missing record does.
    return fs::is_regular_file(record) ? gleanary::testing::read_file(record) : "";
  }

  gleanary::testing::TempHome home_;
};

// Reduces a result to one string, so that a value and an error can be compared with the same table
// column.
template <typename T, typename F>
std::string answer(const gleanary::Result<T>& r, F to_text) {
  return r.ok() ? to_text(*r) : r.error();
}

}  // namespace

TEST_P(SetupCommands, AnswerAsTheTableSays) {
  const Row& row = GetParam();
  FolderAppHandle folder_app;
  NoFolderAppHandle no_folder_app;
  // The cast gives both arms of the conditional a common base type, so the reference binds to one
  // of the two handles without a copy. Both handles are declared above and outlive it.
  const gleanary::app::AppHandle& app =
      row.folder == Folder::kUnresolvable ? static_cast<const gleanary::app::AppHandle&>(no_folder_app)
                                          : folder_app;
  arrange(row.folder);
  ChromeProbe p = probe(row.chrome, row.system);
  // Has to be read before the first command runs, since the last check compares the record with
  // it.
  const std::string record_before = record_text();

  // Only this answer contains the browser's path, so only this column goes through fill.
  EXPECT_EQ(answer(detect_chrome_installation(app, p), [](const auto& i) { return i.serialize(); }),
            fill(row.detect, chrome().string()));
  EXPECT_EQ(answer(check_chromedriver_needs_update(app, p), [](bool b) { return std::string(b ? "true" : "false"); }),
            row.check);
  EXPECT_EQ(answer(get_chromedriver_installation_info(app, p), [](const auto& i) { return i.serialize(); }),
            row.info);
  // What the commands decide never rewrites the record.
  EXPECT_EQ(record_text(), record_before);
}

// The rows fix an order of preference. A record whose driver has the browser's major wins over the
// system driver: 120.0.6099.56 stays chosen over 120.0.6099.71, even when the record was made for
// browser 119.0.6045.105 and an update is therefore due. A driver without a record also wins, with
// version "unknown". The system driver steps in when the folder has no driver or a record of
// another major, and only if its own major fits. The last argument names each instance after its
// row, so row names must be unique and contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupCommands,
    ::testing::Values(
        Row{"SearchFails", Chrome::kSearchFails, Folder::kEmpty, "Chrome not found on system",
            "Chrome not found on system", "Chrome not found on system"},
        Row{"PathGoneAtCheck", Chrome::kGoneAtCheck, Folder::kEmpty,
            R"({"version":"","path":"","is_installed":false})", "true",
            R"({"is_installed":false,"chromedriver_version":null,"chrome_version":null,"needs_update":true})"},
        Row{"VersionFails", Chrome::kVersionFails, Folder::kEmpty, "Empty version output from Chrome",
            "Empty version output from Chrome", "Empty version output from Chrome"},
        Row{"FolderUnresolvable", Chrome::kFound, Folder::kUnresolvable,
            "Failed to get app data directory: unknown data directory",
            "Failed to get app data directory: unknown data directory",
            "Failed to get app data directory: unknown data directory"},
        Row{"NothingInstalled", Chrome::kFound, Folder::kEmpty,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":false,"chromedriver_version":null,"chrome_version":"120.0.6099.109","needs_update":true})"},
        Row{"DriverWithoutRecord", Chrome::kFound, Folder::kDriverOnly,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":true,"chromedriver_version":"unknown","chrome_version":"120.0.6099.109","needs_update":true})"},
        Row{"RecordDriverMissing", Chrome::kFound, Folder::kRecordFileMissing,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":false,"chromedriver_version":"120.0.6099.56","chrome_version":"120.0.6099.109","needs_update":true})"},
        Row{"RecordForOtherChrome", Chrome::kFound, Folder::kRecordOtherVersion,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.56","chrome_version":"120.0.6099.109","needs_update":true})"},
        Row{"RecordForThisChrome", Chrome::kFound, Folder::kRecordSameVersion,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "false",
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.56","chrome_version":"120.0.6099.109","needs_update":false})"},
        // Read with a bound, so answered at once as if there were no record at all.
        Row{"RecordLinksToAnEndlessDevice", Chrome::kFound, Folder::kRecordEndless,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":true,"chromedriver_version":"unknown","chrome_version":"120.0.6099.109","needs_update":true})"},
        Row{"SystemDriverOfTheSameMajor", Chrome::kFound, Folder::kEmpty,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "false",
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.71","chrome_version":"120.0.6099.109","needs_update":false})",
            System::kSameMajor},
        Row{"SystemDriverOfAnotherMajor", Chrome::kFound, Folder::kEmpty,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":false,"chromedriver_version":null,"chrome_version":"120.0.6099.109","needs_update":true})",
            System::kOtherMajor},
        Row{"RecordWinsOverTheSystemDriver", Chrome::kFound, Folder::kRecordOtherVersion,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.56","chrome_version":"120.0.6099.109","needs_update":true})",
            System::kSameMajor},
        Row{"SystemDriverStandsInForARecordWithoutItsDriver", Chrome::kFound, Folder::kRecordFileMissing,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "false",
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.71","chrome_version":"120.0.6099.109","needs_update":false})",
            System::kSameMajor},
        Row{"SystemDriverStandsInForARecordOfAnotherMajor", Chrome::kFound, Folder::kRecordOtherMajor,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "false",
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.71","chrome_version":"120.0.6099.109","needs_update":false})",
            System::kSameMajor},
        Row{"RecordOfAnotherMajorAndNoMatchingSystemDriver", Chrome::kFound, Folder::kRecordOtherMajor,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":true,"chromedriver_version":"119.0.6045.105","chrome_version":"120.0.6099.109","needs_update":true})",
            System::kOtherMajor},
        Row{"MatchingRecordWinsOverTheSystemDriver", Chrome::kFound, Folder::kRecordSameVersion,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "false",
            R"({"is_installed":true,"chromedriver_version":"120.0.6099.56","chrome_version":"120.0.6099.109","needs_update":false})",
            System::kSameMajor},
        Row{"DriverInTheFolderWinsOverTheSystemDriver", Chrome::kFound, Folder::kDriverOnly,
            R"({"version":"120.0.6099.109","path":"{path}","is_installed":true})", "true",
            R"({"is_installed":true,"chromedriver_version":"unknown","chrome_version":"120.0.6099.109","needs_update":true})",
            System::kSameMajor}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the folder functions directly with an app handle whose data folder can be resolved, which
// leaves each test to lay out the files itself.
class DriverFolder : public ::testing::Test {
 protected:
  fs::path folder() const { return home_.data_home() / "com.gleanary.app/chromedriver"; }
  // Creates the parent folders, so a test can write a record or a driver without preparing
  // anything. An existing file is replaced, and the stream is closed when the statement ends.
  void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  gleanary::testing::TempHome home_;
  FolderAppHandle app_;
};

TEST_F(DriverFolder, FirstReadCreatesTheFolderAndFindsNoRecord) {
  // Reading has a side effect: it creates the driver folder even though there is no record to
  // find, as the two checks on the folder show.
  auto record = read_installation_record(app_);
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(record.error(), "ChromeDriver not installed");
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(fs::is_empty(folder()));

  auto path = get_chromedriver_installation_path(app_);
  ASSERT_FALSE(path.ok());
  // The path lookup puts its own prefix before the error from the record read, so the original
  // reason stays visible.
  EXPECT_EQ(path.error(), "ChromeDriver installation not found: ChromeDriver not installed");
}

TEST_F(DriverFolder, AFileInPlaceOfTheFolderIsTakenAsItIs) {
  // Puts a regular file at the folder's path. Asking for the directory still succeeds, and reading
  // a record beneath that file counts as not installed and not as a read failure.
  write(folder(), "not a folder");
  auto dir = get_chromedriver_dir(app_);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, folder());
  EXPECT_EQ(read_installation_record(app_).error(), "ChromeDriver not installed");
}

TEST_F(DriverFolder, UnreadableRecordsAreReportedAndCountAsAbsent) {
  struct Case {
    std::function<void()> arrange;
    std::string error;
  };
  // Each row covers a different way to fail. The object in the second row is 22 characters long,
  // so the missing field is reported at its closing brace, column 22. The byte 0xff can never
  // occur in valid UTF-8. 4u << 20 is 4194304, so the file of spaces is exactly one byte over the
  // limit and is refused for its size before its content matters.
  const Case cases[] = {
      {[&] { write(folder() / "installation.json", ""); },
       "Failed to parse installation file: EOF while parsing a value at line 1 column 0"},
      {[&] { write(folder() / "installation.json", "{\"chrome_version\":\"1\"}"); },
       "Failed to parse installation file: missing field `chromedriver_version` at line 1 column 22"},
      {[&] { write(folder() / "installation.json", "\xff"); },
       "Failed to read installation file: stream did not contain valid UTF-8"},
      {[&] { fs::create_directories(folder() / "installation.json"); },
       "Failed to read installation file: Is a directory"},
      {[&] { write(folder() / "installation.json", std::string((4u << 20) + 1, ' ')); },
       "Failed to read installation file: file larger than 4194304 bytes"},
      {[&] {
         fs::create_directories(folder());
         // Reading this device never reaches an end, so the record has to be refused for its file
         // type.
         fs::create_symlink("/dev/zero", folder() / "installation.json");
       },
       "Failed to read installation file: not a regular file"},
      {[&] {
         fs::create_directories(folder());
         // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
         // here. A reader that simply opened the record would hang the test.
         ASSERT_EQ(mkfifo((folder() / "installation.json").c_str(), 0600), 0);
       },
       "Failed to read installation file: not a regular file"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left at the same path. remove_all deletes a link itself and
    // not its target, so the device is untouched.
    fs::remove_all(folder());
    c.arrange();
    auto record = read_installation_record(app_);
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.error(), c.error);
    // The same reason has to come through the path lookup unchanged behind its prefix.
    EXPECT_EQ(get_chromedriver_installation_path(app_).error(), "ChromeDriver installation not found: " + c.error);
    // Here a record that cannot be read is not an error: the answer is a successful "true", so a
    // damaged record leads to an update.
    EXPECT_TRUE(*chromedriver_needs_update(app_, "1"));
  }
}

TEST_F(DriverFolder, NeedsUpdateComparesTheExactText) {
  fs::path driver = folder() / "chromedriver";
  // The content does not matter: this comparison needs the driver file to exist and does not run
  // it.
  write(driver, "x");
  ChromeDriverInstallation record{"120.0.6099.109", "120.0.6099.56", driver, "2024-01-01T00:00:00+00:00"};
  write(folder() / "installation.json", *record.to_pretty_json());

  EXPECT_FALSE(*chromedriver_needs_update(app_, "120.0.6099.109"));
  // The whole version text counts, not the major: 120.0.6099.110 differs from the recorded
  // 120.0.6099.109 only in the last digits and still asks for an update. The next line shows that
  // a trailing space is not trimmed either.
  EXPECT_TRUE(*chromedriver_needs_update(app_, "120.0.6099.110"));
  EXPECT_TRUE(*chromedriver_needs_update(app_, "120.0.6099.109 "));
  EXPECT_EQ(*get_chromedriver_installation_path(app_),
            "ChromeDriver path: " + driver.string() + ", exists: true");

  fs::remove(driver);
  // The record still matches the browser, so the missing driver file alone turns the answer to
  // true. The path lookup continues to succeed and reports the absence in its text.
  EXPECT_TRUE(*chromedriver_needs_update(app_, "120.0.6099.109"));
  EXPECT_EQ(*get_chromedriver_installation_path(app_),
            "ChromeDriver path: " + driver.string() + ", exists: false");
}

TEST_F(DriverFolder, NoRecordButADriverIsReportedOnTheConsole) {
  write(folder() / "chromedriver", "x");
  ::testing::internal::CaptureStdout();
  auto needs = chromedriver_needs_update(app_, "1");
  // The captured text is compared as a whole below, so one extra line on the console would fail
  // the test.
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(*needs);
  EXPECT_EQ(out, "ChromeDriver executable found but no installation record - assuming update needed\n");
}

TEST_F(DriverFolder, DetectionTracesItsSteps) {
  gleanary::logging::detail::reset_logger_slots();  // log into this test's HOME
  fs::path chrome = home_.path() / "bin/google-chrome";
  write_script(chrome, "echo 120.0.6099.109");
  write(folder() / "chromedriver", "x");
  ::testing::internal::CaptureStdout();
  // The third member of the probe, the list of system driver places, is left empty, so the only
  // driver that can be found is the one in the folder. Capturing by reference is enough because
  // the probe lives only for this call.
  auto detection = detect_chrome(app_, ChromeProbe{[&]() -> gleanary::Result<fs::path> { return chrome; },
                                                   [](const fs::path& p) { return get_chrome_version(p); }});
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(detection.ok());
  // There is no record to name a driver, so this path comes from looking for the executable
  // directly in the folder.
  EXPECT_EQ(detection->chromedriver_path, folder() / "chromedriver");
  EXPECT_TRUE(detection->chromedriver_installed);
  // The script prints a bare number, which the first attempt, --product-version, already accepts,
  // so no other way of asking shows up in the trace.
  EXPECT_EQ(out,
            "Getting Chrome version...\n"
            "Getting Chrome version from path: " + chrome.string() + "\n"
            "Product version output: '120.0.6099.109'\n"
            "Extracted Chrome version from --product-version: '120.0.6099.109'\n"
            "Chrome version detected: 120.0.6099.109\n"
            "No installation record found, checking direct path: " + (folder() / "chromedriver").string() + "\n"
            "Found ChromeDriver executable without installation record\n"
            "Chrome detection complete - Version: 120.0.6099.109, ChromeDriver installed: true\n");

  std::ifstream log(home_.log_file());
  std::vector<std::string> lines;
  // Keeps only what follows the first "] ", which drops the varying start of each log line and
  // leaves the level and the message.
  for (std::string line; std::getline(log, line);) lines.push_back(line.substr(line.find("] ") + 2));
  // Drops the logger state tied to this home, so that later tests do not go on logging into it.
  gleanary::logging::detail::reset_logger_slots();
  const std::string dir_line = "INFO: ChromeDriver installation directory: " + folder().string();
  // The directory line is expected twice because one detection resolves the folder twice. A change
  // in how often that happens changes the log and fails here.
  EXPECT_EQ(lines, (std::vector<std::string>{"INFO: Starting Chrome detection...",
                                             "INFO: Found Chrome executable at: " + chrome.string(),
                                             dir_line, dir_line}));
}

TEST_F(DriverFolder, OnlyTheFirstPresentSystemDriverCountsAndOnlyForTheBrowsersMajor) {
  fs::path chrome = home_.path() / "bin/google-chrome";
  write_script(chrome, "echo 120.0.6099.109");
  const fs::path same = home_.path() / "same/chromedriver";
  const fs::path other = home_.path() / "other/chromedriver";
  const fs::path broken = home_.path() / "broken/chromedriver";
  const fs::path absent = home_.path() / "absent/chromedriver";
  // The three scripts print 120.0.6099.71, print 121.0.6167.85 and fail with status 3, for a
  // browser at 120.0.6099.109. Only the first has the matching major.
  write_script(same, "echo 'ChromeDriver 120.0.6099.71 (0a1b-refs/branch-heads/6099@{#1})'");
  write_script(other, "echo 'ChromeDriver 121.0.6167.85 (0a1b-refs/branch-heads/6167@{#1})'");
  write_script(broken, "exit 3");
  fs::create_directories(home_.path() / "folder/chromedriver");  // a folder is no driver
  struct Case {
    std::vector<std::optional<fs::path>> places;
    std::optional<fs::path> accepted;
  };
  // The first row passes over an empty entry, a missing path and a folder before it reaches a
  // driver that fits. In the second the driver of major 121 is the first one present and ends the
  // search, although the next place would fit. In the third a driver that cannot tell its version
  // ends it in the same way.
  const Case cases[] = {
      {{std::nullopt, absent, home_.path() / "folder/chromedriver", same}, same},
      {{other, same}, std::nullopt},
      {{broken, same}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted ? c.accepted->string() : "none");
    ChromeProbe probe{[&]() -> gleanary::Result<fs::path> { return chrome; },
                      [](const fs::path& p) { return get_chrome_version(p); }, c.places};
    auto detection = detect_chrome(app_, probe);
    ASSERT_TRUE(detection.ok()) << detection.error();
    EXPECT_EQ(detection->chromedriver_path, c.accepted);
    EXPECT_EQ(detection->chromedriver_installed, c.accepted.has_value());
    // The update question must agree with the detection: an accepted system driver means that no
    // update is needed, and no accepted driver means that one is.
    EXPECT_EQ(*chromedriver_needs_update(app_, "120.0.6099.109", c.places), !c.accepted);
  }
  EXPECT_TRUE(fs::is_empty(folder()));  // nothing is copied or recorded
}

// Which driver the start runs when the user's folders hold one: the distribution's only when
// it alone speaks the browser's major version; the browser is asked only when the two differ.
TEST(DistributionDriver, TheStartTakesTheSystemDriverOnlyWhenItAloneFitsTheBrowser) {
  gleanary::testing::TempHome home;
  // Each script gets a folder of its own, because all of them have the same file name.
  auto driver = [&](const std::string& name, const std::string& body) {
    fs::path path = home.path() / name / "chromedriver";
    write_script(path, body);
    return path;
  };
  auto speaking = [](const std::string& version) {
    return "echo 'ChromeDriver " + version + " (0a1b-refs/branch-heads/1@{#1})'";
  };
  const fs::path old_download = driver("old", speaking("119.0.6045.105"));
  const fs::path download = driver("new", speaking("120.0.6099.56"));
  const fs::path broken = driver("broken", "exit 3");
  const fs::path system = driver("system", speaking("120.0.6099.71"));
  const fs::path newer_system = driver("newer", speaking("121.0.6167.85"));
  struct Case {
    const char* name;
    fs::path found;
    std::vector<std::optional<fs::path>> places;
    std::optional<std::string> browser;  // none: the version read fails
    fs::path started;
    bool browser_asked;
  };
  const std::string v = "120.0.6099.109";
  // For the stale download, 119 and 120 differ, the browser says 120 and the system driver takes
  // over. When the found driver cannot tell its version, it is kept without asking the browser.
  // With the places 121 and then 120, only the first present one is considered; neither it nor the
  // found 119 fits, so the found one stays. It also stays when the browser's version cannot be
  // read.
  const Case cases[] = {
      {"stale download", old_download, {std::nullopt, home.path() / "absent", system}, v, system, true},
      {"unreadable download", broken, {system}, v, broken, false},
      {"download of the same major", download, {system}, v, download, false},
      {"system driver of another major", old_download, {newer_system, system}, v, old_download, true},
      {"download fits, system does not", download, {newer_system}, v, download, true},
      {"browser unknown", old_download, {system}, std::nullopt, old_download, true},
      {"no system driver", old_download, {home.path() / "absent"}, v, old_download, false},
      {"the system driver itself", system, {system}, v, system, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    // The browser is passed as a callback, so the test can see whether its version was requested
    // at all. The flag is declared inside the loop and starts as false for each case.
    auto browser = [&]() -> gleanary::Result<std::string> {
      asked = true;
      if (!c.browser) return gleanary::make_error("Chrome not found on system");
      return *c.browser;
    };
    EXPECT_EQ(driver_for_the_browser(c.found, c.places, browser), c.started);
    // Must come after the call above, which is what sets the flag.
    EXPECT_EQ(asked, c.browser_asked);
  }
}
