/*
 * Runs unpack_zip, find_chromedriver_in_dir and find_file_recursive against real files in a
 * temporary home. A test builds an archive in memory with the zip builder, saves it through
 * write_file, unpacks it into a sibling folder, then checks both the returned status and what is
 * on disk. Success means exact contents and nothing extra, while failures are checked by their
 * message, which starts with the step that failed. Tests that loop over cases reuse one home, so a
 * refused archive must also clear what an earlier accepted one left behind.
 */
#include <fstream>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "chrome/unpack.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "zip_builder.h"

namespace fs = std::filesystem;
using namespace gleanary::chrome;
using gleanary::chrome_test::compress;
using gleanary::chrome_test::crc32_of;
using gleanary::chrome_test::deflated_zeros;
using gleanary::chrome_test::make_packed_zip;
using gleanary::chrome_test::make_zip;
using gleanary::chrome_test::PackedEntry;
using gleanary::chrome_test::ZipEntry;
using gleanary::chrome_test::ZipMethod;

namespace {

using gleanary::testing::read_file;

// Creates missing parent folders first, because an ofstream does not. The stream is a temporary,
// so it is flushed and closed at the end of the statement and the bytes are on disk before the
// next call reads them. An existing file is truncated, which lets case loops replace the archive
// in place.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own home_.
// Neither path exists until a test writes it.
class Unpack : public ::testing::Test {
 protected:
  // The archive sits next to the extraction folder, so an entry that climbs one level would land
  // beside it in "d", inside the temporary home where a test can look for it.
  fs::path zip() const { return home_.path() / "d" / "chromedriver.zip"; }
  fs::path extracted() const { return home_.path() / "d" / "extracted"; }
  gleanary::testing::TempHome home_;
};

}  // namespace

class UnpackMethod : public Unpack, public ::testing::WithParamInterface<ZipMethod> {};

TEST_P(UnpackMethod, EntriesOfEveryMethodComeOutWhole) {
  // The numbered lines make 88,890 bytes: 5000 times 14 fixed characters plus 18,890 digits. No
  // two lines are alike, so a lost, repeated or reordered chunk shows up in the comparison.
  std::string payload;
  for (int i = 0; i < 5000; ++i) payload += "driver bytes " + std::to_string(i) + "\n";
  // Three shapes of entry go through each method: a folder marked by its trailing slash, a file
  // with data, and an empty file, which must still be created though it has no bytes to write.
  write_file(zip(), make_zip({{"chromedriver-linux64/", "", GetParam()},
                              {"chromedriver-linux64/chromedriver", payload, GetParam()},
                              {"chromedriver-linux64/LICENSE", "", GetParam()}}));
  auto status = unpack_zip(zip(), extracted());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(read_file(extracted() / "chromedriver-linux64/chromedriver"), payload);
  EXPECT_TRUE(fs::is_regular_file(extracted() / "chromedriver-linux64/LICENSE"));
}

INSTANTIATE_TEST_SUITE_P(Methods, UnpackMethod,
                         ::testing::Values(ZipMethod::kStored, ZipMethod::kDeflate, ZipMethod::kBzip2,
                                           ZipMethod::kZstd),
                         [](const auto& info) {
                           // The returned text becomes the suffix of the test name, so it has to
                           // be unique and free of punctuation. The return after the switch covers
                           // a value outside the listed ones.
                           switch (info.param) {
                             case ZipMethod::kStored: return "Stored";
                             case ZipMethod::kDeflate: return "Deflate";
                             case ZipMethod::kBzip2: return "Bzip2";
                             case ZipMethod::kZstd: return "Zstd";
                           }
                           return "Unknown";
                         });

TEST_F(Unpack, WritesNothingOutsideAndNoLinksAndNothingStaleStays) {
  // A leftover from an earlier unpacking. It has to be gone afterwards, so unpacking replaces the
  // folder and does not merge into it; otherwise a search could find the old driver.
  write_file(extracted() / "old/chromedriver", "stale driver");
  // "../evil" resolves to d/evil, and "a/../../evil2" first steps back out of "a" and then out of
  // the target, to d/evil2. Mode 0120777 is octal for a symbolic link with all permission bits,
  // and the entry's data is the link target.
  write_file(zip(), make_zip({{"../evil", "evil"},
                              {"a/../../evil2", "evil"},
                              {"/tmp/gleanary-absolute-evil", "evil"},
                              {"link", "/etc/passwd", ZipMethod::kStored, 0120777},
                              {"good/chromedriver", "good"}}));
  // Entries that may not be written are skipped without failing the archive, so the good one still
  // comes out and the status is ok.
  auto status = unpack_zip(zip(), extracted());
  ASSERT_TRUE(status.ok()) << status.error();

  EXPECT_FALSE(fs::exists(extracted().parent_path() / "evil"));
  EXPECT_FALSE(fs::exists(extracted().parent_path() / "evil2"));
  EXPECT_FALSE(fs::exists("/tmp/gleanary-absolute-evil"));
  std::error_code ec;
  // symlink_status looks at the link itself. A plain exists would follow it and report on the
  // target instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(extracted() / "link", ec)));
  EXPECT_FALSE(fs::exists(extracted() / "old"));
  EXPECT_EQ(read_file(extracted() / "good/chromedriver"), "good");

  // Walking the whole home catches stray files that the checks by name would miss, including an
  // empty "a" folder left by a skipped entry.
  std::vector<fs::path> written;
  for (const auto& e : fs::recursive_directory_iterator(home_.path())) written.push_back(e.path());
  // d, d/chromedriver.zip, d/extracted, d/extracted/good, d/extracted/good/chromedriver
  EXPECT_EQ(written.size(), 5u);
}

TEST_F(Unpack, FailuresNameTheirStep) {
  // Nothing has been written yet, so opening the archive is the step that fails.
  auto missing = unpack_zip(zip(), extracted());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to open zip file: No such file or directory");

  write_file(zip(), "<html><body>404 Not Found</body></html>");
  // rfind with position 0 matches only at the start, so this is a prefix test. The detail after
  // the prefix is left open and printed on failure.
  auto not_zip = unpack_zip(zip(), extracted());
  ASSERT_FALSE(not_zip.ok());
  EXPECT_EQ(not_zip.error().rfind("Failed to read zip archive: ", 0), 0u) << not_zip.error();

  // The local header starts at byte 0 with its CRC at offset 14; the central header keeps its CRC
  // 16 bytes after its signature. Both get the same change, so the headers still agree and only
  // the unpacked data contradicts them.
  std::string archive = make_zip({{"chromedriver", std::string(4000, 'x'), ZipMethod::kDeflate}});
  // Damage the stored CRC of the local and the central header.
  for (std::size_t at : {std::size_t(14), archive.find("PK\x01\x02") + 16}) archive[at] ^= 0x55;
  write_file(zip(), archive);
  auto bad_crc = unpack_zip(zip(), extracted());
  ASSERT_FALSE(bad_crc.ok());
  EXPECT_EQ(bad_crc.error().rfind("Failed to extract file: ", 0), 0u) << bad_crc.error();
}

TEST_F(Unpack, ArchivesPastTheLimitsAreRefusedAndLeaveNothing) {
  // 65,536 bytes and 4 entries, small enough to reach with tiny archives.
  const UnpackLimits limits{64u << 10, 4};
  const std::string deflated = compress(std::string(64u << 10, '\0'), ZipMethod::kDeflate);
  const std::uint32_t crc = crc32_of(std::string(64u << 10, '\0'));
  // Each such entry really unpacks to 65,536 zero bytes with a correct CRC, whatever size it
  // announces, so only the announced sizes differ between cases.
  auto zeros = [&](const std::string& name, std::uint32_t announced) {
    return PackedEntry{name, deflated, ZipMethod::kDeflate, crc, announced};
  };
  const std::string too_large = "Failed to extract file: archive unpacks to more than 65536 bytes";
  struct Case {
    const char* label;
    std::string archive;
    std::string error;  // "" when it unpacks
  };
  // The limits are inclusive: 1000 + 64,536 bytes is exactly 65,536, in four entries counting the
  // folder. Announcing 65,536 + 1 is one byte over.
  const Case cases[] = {
      {"at both limits",
       make_zip({{"d/", ""}, {"d/a", std::string(1000, 'a')}, {"d/b", ""},
                 {"d/c", std::string((64u << 10) - 1000, 'c')}}),
       ""},
      {"one entry too many", make_zip({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}}),
       "Failed to read zip archive: more than 4 entries"},
      {"skipped entries count too",
       make_zip({{"../a", ""}, {"../b", ""}, {"../c", ""}, {"../d", ""}, {"e", ""}}),
       "Failed to read zip archive: more than 4 entries"},
      {"announced sizes add up past the limit", make_packed_zip({zeros("a", 64u << 10), zeros("b", 1)}), too_large},
      // Headers that play the data down: the count of what is written stops it.
      {"announced small, unpacks past the limit",
       make_packed_zip({PackedEntry{"a", deflated_zeros(1), ZipMethod::kDeflate, 0, 10}}), too_large},
  };
  // The accepted case runs first and leaves a folder behind, so the next refusal also proves that
  // old output is removed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(zip(), c.archive);
    auto status = unpack_zip(zip(), extracted(), limits);
    if (c.error.empty()) {
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(read_file(extracted() / "d/c").size(), (64u << 10) - 1000);
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
    EXPECT_FALSE(fs::exists(extracted()));
  }
}

// Folders count against the entry limit, named or implied by a deeper name, each one once:
// an archive of a few small entries cannot fill a disk's inodes with folders.
TEST_F(Unpack, FoldersPastTheLimitAreRefusedBeforeAnyIsMade) {
  const UnpackLimits limits{64u << 10, 4};
  const std::string too_many = "Failed to create directory: archive unpacks to more than 4 folders";
  // The second case needs only a, a/b, a/b/c and a/b/c/d, however often they are repeated. Side by
  // side makes five: a, a/b, a/c, d and d/e. No case has more than three entries, so the entry
  // limit cannot be what refuses it.
  const struct {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string error;  // "" when it unpacks
  } cases[] = {
      {"four deep", {{"a/b/c/d/x", "x"}}, ""},
      {"shared parents count once", {{"a/b/c/d/x", "x"}, {"a/b/c/y", "y"}, {"a/b/c/d/", ""}}, ""},
      {"five deep", {{"a/b/c/d/e/x", "x"}}, too_many},
      {"a named folder five deep", {{"a/b/c/d/e/", ""}}, too_many},
      {"side by side", {{"a/b/x", "x"}, {"a/c/y", "y"}, {"d/e/", ""}}, too_many},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(zip(), make_zip(c.entries));
    auto status = unpack_zip(zip(), extracted(), limits);
    if (c.error.empty()) {
      ASSERT_TRUE(status.ok()) << status.error();
      // Both accepted cases contain this file, so one check serves them.
      EXPECT_EQ(read_file(extracted() / "a/b/c/d/x"), "x");
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
    EXPECT_FALSE(fs::exists(extracted()));
  }

  // Two hundred names 2,000 folders deep, under the real limits.
  std::string deep;
  for (int i = 0; i < 1999; ++i) deep += "d/";
  std::vector<ZipEntry> bomb;
  // The differing first folder keeps names from sharing parents: 200 times 2,000 is 400,000
  // folders, and the sixth name already passes 10,000. The files are empty, so the byte limit
  // plays no part.
  for (int i = 0; i < 200; ++i) bomb.push_back({"e" + std::to_string(i) + "/" + deep + "x", "", ZipMethod::kStored});
  write_file(zip(), make_zip(bomb));
  auto status = unpack_zip(zip(), extracted());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to create directory: archive unpacks to more than 10000 folders");
  EXPECT_FALSE(fs::exists(extracted()));
}

TEST_F(Unpack, DriverIsFoundDepthFirstByItsExactName) {
  // Differs only in case and lies less deep than the real match, so a search that ignored case
  // would return it.
  write_file(extracted() / "a/CHROMEDRIVER", "x");
  write_file(extracted() / "b/c/chromedriver", "x");
  auto found = find_chromedriver_in_dir(extracted());
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, extracted() / "b/c/chromedriver");

  // Only the upper-case name is left, so the search ends without a match.
  fs::remove_all(extracted() / "b");
  auto none = find_chromedriver_in_dir(extracted());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "File not found: chromedriver");

  // This folder was never created. A root that cannot be read gives a different error from a
  // search that finds nothing.
  auto unreadable = find_file_recursive(extracted() / "nope", "chromedriver");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "Failed to read directory: No such file or directory");
}
