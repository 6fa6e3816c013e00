// The project lists and the run history are written straight from the rows; their text must
// be byte for byte what writing each record's JSON value gives, and they must fail the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "db/command_answers.h"
#include "db/db_commands.h"
#include "db/row_reading.h"
#include "db/store_fixture.h"
#include "records/projects.h"
#include "records/runs.h"

namespace gleanary::db {
namespace {

namespace cmd = commands;
using Cell = std::optional<std::string>;

// The answer built the plain way: each row read into its record, each record into a JSON
// value, the values written one by one.
template <typename T>
std::string reference(Connection& c, const std::string& sql, const std::vector<SqlValue>& values) {
  // A failed read becomes text too, so one string comparison covers both outcomes. The "error: "
  // prefix has to stay equal to the one in text_of.
  auto records = select_all<T>(c, sql, values, &T::from_row);
  return records ? list_answer(*records) : "error: " + records.error();
}

// Folds a command's result into the form reference() gives, so a command that fails where the
// plain way succeeds shows up as differing text.
std::string text_of(const Result<std::string>& answer) {
  return answer ? *answer : "error: " + answer.error();
}

// Holds the 127 bytes 0x01 to 0x7F. NUL has an entry of its own below, and a lone byte from 0x80
// up would not be valid UTF-8. This has to stay defined above kTrickyTexts, which copies it during
// static initialisation.
const std::string kAllBytes = [] {
  std::string text;
  for (int b = 1; b < 0x80; ++b) text += static_cast<char>(b);
  return text;
}();

// Texts that every list must carry through unchanged: escapes at every offset of an 8-byte
// word, controls, a NUL inside the text, non-ASCII of every width, and the empty text.
const std::vector<std::string> kTrickyTexts = {
    "",
    "plain",
    "he said \"hi\" \\ then left",
    "\"",
    "\\",
    "12345678\"",
    "1234567\\x",
    std::string("tab\there\nnew\rline\b\f") + '\x01' + '\x1f' + '\x7f',
    std::string("nul") + '\0' + "inside",
    "caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 na\xC3\xAFve",
    "/slash/ <tag> & 'single'",
    kAllBytes,
};

// Rows go in through sql_, and the lists come back through pool_ twice, by the command and by
// reference(). The expect_ helpers compare the two, so a test sets up rows and names a workspace
// or project.
class ListAnswersTest : public test::StoreTest {
 protected:
  // Binds cells[i] to parameter i + 1, an empty optional as NULL, so the cells must follow the
  // order of the placeholders. An ASSERT here returns from this helper alone; the calling test
  // goes on.
  void insert(const std::string& sql, const std::vector<Cell>& cells) {
    auto statement = sql_.prepare(sql);
    ASSERT_TRUE(statement.ok()) << statement.error();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      ASSERT_TRUE((cells[i] ? statement->bind_text(index, *cells[i]) : statement->bind_null(index)).ok());
    }
    ASSERT_TRUE(statement->run().ok()) << sql;
  }
  void insert_project(const std::vector<Cell>& cells) {
    insert("INSERT INTO projects (id, name, description, color, status, created_at, updated_at, "
           "template_id, workspace_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
           cells);
  }
  // The ten text columns come first in the statement so that texts[i] can go to parameter i + 1;
  // the two integers follow as 11 and 12. A shorter texts would leave parameters unbound, which
  // SQLite treats as NULL.
  void insert_run(const std::vector<Cell>& texts, std::optional<std::int64_t> duration,
                  std::optional<std::int64_t> records_extracted) {
    auto statement = sql_.prepare(
        "INSERT INTO run_records (id, project_id, timestamp, status, trigger_type, schedule_name, "
        "error_message, output_files, metadata, created_at, duration, records_extracted) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    ASSERT_TRUE(statement.ok()) << statement.error();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      ASSERT_TRUE((texts[i] ? statement->bind_text(index, *texts[i]) : statement->bind_null(index)).ok());
    }
    ASSERT_TRUE((duration ? statement->bind_int64(11, *duration) : statement->bind_null(11)).ok());
    ASSERT_TRUE((records_extracted ? statement->bind_int64(12, *records_extracted)
                                   : statement->bind_null(12))
                    .ok());
    ASSERT_TRUE(statement->run().ok());
  }

  // Every project list as answered and as the plain way writes it.
  void expect_project_lists_match(const std::string& workspace) {
    const std::string columns =
        "SELECT id, name, description, color, status, created_at, updated_at, template_id, "
        "workspace_id FROM projects ";
    // The three queries differ in their WHERE clause alone. Their order has to be that of the
    // commands, since whole texts are compared and two swapped rows would fail.
    std::string all, in_workspace, standalone;
    {
      // The lease has to end with this block. The commands below acquire from the same pool, and
      // acquire() waits while another lease is held, so keeping it would hang the test.
      auto lease = pool_->acquire();
      ASSERT_TRUE(lease.ok());
      auto& c = lease->connection();
      all = reference<records::Project>(c, columns + "ORDER BY updated_at DESC", {});
      in_workspace = reference<records::Project>(
          c, columns + "WHERE workspace_id = ?1 ORDER BY updated_at DESC", {std::string_view(workspace)});
      standalone = reference<records::Project>(c, columns + "WHERE workspace_id IS NULL ORDER BY updated_at DESC",
                                               {});
    }
    EXPECT_EQ(text_of(cmd::get_all_projects(*pool_)), all);
    EXPECT_EQ(text_of(cmd::get_projects_by_workspace(*pool_, workspace)), in_workspace);
    EXPECT_EQ(text_of(cmd::get_standalone_projects(*pool_)), standalone);
  }

  void expect_history_matches(const std::string& project) {
    std::string plain;
    {
      auto lease = pool_->acquire();
      ASSERT_TRUE(lease.ok());
      plain = reference<records::RunRecord>(
          lease->connection(), "SELECT * FROM run_records WHERE project_id = ?1 ORDER BY timestamp DESC",
          {std::string_view(project)});
    }
    EXPECT_EQ(text_of(cmd::get_project_run_history(*pool_, project)), plain);
  }
};

// Twelve texts in two variants make 24 projects. Variant 0 leaves description, template_id and
// workspace_id NULL and lands in the standalone list; variant 1 fills them and lands in w1, so
// both filtered lists write each text.
TEST_F(ListAnswersTest, ProjectListsMatchTheRecordWriterByteForByte) {
  const char* statuses[] = {"draft", "active", "completed", "archived"};
  test::exec(sql_, "INSERT INTO workspaces (id, name, color, created_at, updated_at) "
                   "VALUES ('w1', 'W', 'c', 't', 't')");
  int n = 0;
  for (const auto& text : kTrickyTexts) {
    for (int variant = 0; variant < 2; ++variant, ++n) {
      const bool nulls = variant == 0;
      // Distinct stamps leave no ties for the two queries to order differently. Starting at 10
      // keeps two digits, so text order equals insertion order: n = 0 gives second 10 and n = 23
      // gives 33.
      const std::string stamp = "2026-01-01T00:00:" + std::to_string(10 + n) + "+00:00";
      insert_project({"p" + std::to_string(n) + text, text, nulls ? Cell() : Cell(text), text,
                      statuses[n % 4], text, stamp, nulls ? Cell() : Cell(text),
                      nulls ? Cell() : Cell("w1")});
    }
  }
  // Needed because the assertions inside insert_project do not end this test when an insert fails.
  ASSERT_EQ(one("SELECT count(*) FROM projects"), std::to_string(n));
  expect_project_lists_match("w1");
  // The answer is exactly one array of records.
  EXPECT_EQ(ok(cmd::get_all_projects(*pool_)).size(), static_cast<std::size_t>(n));
  // Pins the literal empty array; a comparison with reference() would also pass if both sides gave
  // the same wrong text.
  EXPECT_EQ(text_of(cmd::get_projects_by_workspace(*pool_, "none")), "[]");
}

// Twelve texts times five number pairs make 60 runs. Those with n divisible by 7 go to q, which
// gives 9 there and 51 in p. Even n leaves schedule_name and error_message NULL, and n divisible
// by 3 puts the raw text in output_files and metadata instead of JSON.
TEST_F(ListAnswersTest, RunHistoryMatchesTheRecordWriterByteForByte) {
  test::exec(sql_, "INSERT INTO projects (id, name, color, status, created_at, updated_at) "
                   "VALUES ('p', 'P', 'c', 'draft', 't', 't'), ('q', 'Q', 'c', 'draft', 't', 't')");
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // The extremes give the longest decimal texts: 19 digits, with a minus sign for kMin. The other
  // pairs cover zero, a negative, both NULL and one NULL.
  const struct {
    std::optional<std::int64_t> duration;
    std::optional<std::int64_t> records_extracted;
  } numbers[] = {{0, 0}, {std::nullopt, std::nullopt}, {kMax, kMin}, {-1, 1000000000000}, {42, std::nullopt}};
  const char* statuses[] = {"running", "success", "failed", "cancelled", ""};
  int n = 0;
  for (const auto& text : kTrickyTexts) {
    for (const auto& number : numbers) {
      const bool nulls = n % 2 == 0;
      const std::string stamp = "2026-01-01T00:" + std::to_string(10 + n / 60) + ":" +
                                std::to_string(10 + n % 60) + "+00:00";
      insert_run({"r" + std::to_string(n) + text, n % 7 ? "p" : "q", stamp, statuses[n % 5],
                  text, nulls ? Cell() : Cell(text), nulls ? Cell() : Cell(text),
                  n % 3 ? Cell(R"([{"file_type":"csv","size":1,"url":"/a\"b"}])") : Cell(text),
                  n % 3 ? Cell(R"({"blocks_used":1,"connections_used":0,"retry_attempts":null})")
                        : Cell(text),
                  text},
                 number.duration, number.records_extracted);
      ++n;
    }
  }
  expect_history_matches("p");
  expect_history_matches("q");
  expect_history_matches("none");
  EXPECT_EQ(text_of(cmd::get_project_run_history(*pool_, "none")), "[]");
}

// A row that cannot be read fails the whole list with that row's text, wherever it sits.
TEST_F(ListAnswersTest, UnreadableRowFailsTheListAsTheRecordReaderDoes) {
  // The dates put a first and b last, leaving 2026-01-02 for the bad row, so a good record has
  // already been read when the failure comes.
  test::exec(sql_, "INSERT INTO projects (id, name, color, status, created_at, updated_at) VALUES "
                   "('a', 'A', 'c', 'draft', 't', '2026-01-03'), ('b', 'B', 'c', 'draft', 't', '2026-01-01')");
  // CAST from a blob stores the bytes as text without checking them, which is how invalid UTF-8
  // gets into the table. The index in the message counts bytes: in 61 FF the bad byte is at 1, and
  // after sixteen letters and the two-byte C3 A9 a lone ED sits at 18. A sequence cut off by the
  // end of the text is incomplete, while ED A0 is invalid because it would begin a surrogate.
  const struct {
    const char* name;
    const char* row;  // the third project, between the two good ones in list order
    const char* expected;
  } cases[] = {
      {"invalid byte", "('x', CAST(X'61FF' AS TEXT), NULL, 'c', 'draft', 't', '2026-01-02', NULL, NULL)",
       "error occurred while decoding column \"name\": invalid utf-8 sequence of 1 bytes from index 1"},
      {"invalid byte after whole words",
       "('x', 'n', CAST(X'6162636465666768696A6B6C6D6E6F70C3A9ED' AS TEXT), 'c', 'draft', 't', '2026-01-02', "
       "NULL, NULL)",
       "error occurred while decoding column \"description\": incomplete utf-8 byte sequence from index 18"},
      {"surrogate", "('x', 'n', NULL, CAST(X'2020202020202020EDA080' AS TEXT), 'draft', 't', '2026-01-02', NULL, NULL)",
       "error occurred while decoding column \"color\": invalid utf-8 sequence of 1 bytes from index 8"},
      {"cut sequence", "('x', 'n', CAST(X'61E282' AS TEXT), 'c', 'draft', 't', '2026-01-02', NULL, NULL)",
       "error occurred while decoding column \"description\": incomplete utf-8 byte sequence from index 1"},
      {"blob in a text column", "('x', 'n', NULL, 'c', 'draft', 't', '2026-01-02', X'00', NULL)",
       "error occurred while decoding column \"template_id\": mismatched types; field type `text` is not "
       "compatible with SQL type `BLOB`"},
      {"first failing field wins", "('x', X'00', CAST(X'FF' AS TEXT), 'c', 'draft', 't', '2026-01-02', NULL, NULL)",
       "error occurred while decoding column \"name\": mismatched types; field type `text` is not compatible "
       "with SQL type `BLOB`"},
  };
  for (const auto& c : cases) {
    test::exec(sql_, std::string("INSERT INTO projects (id, name, description, color, status, created_at, "
                                 "updated_at, template_id, workspace_id) VALUES ") + c.row);
    EXPECT_EQ(text_of(cmd::get_all_projects(*pool_)), std::string("error: ") + c.expected) << c.name;
    // Adds that the record reader agrees and that the standalone list fails too. No project
    // belongs to w, so that list stays an empty array despite the bad row.
    expect_project_lists_match("w");
    // The next case inserts id x again and must be the one bad row in the list.
    test::exec(sql_, "DELETE FROM projects WHERE id = 'x'");
  }

  // SQLite lets a cell hold another type than its column declares, so 1.5 stays a REAL and 'many'
  // a TEXT, and the mismatch appears when the row is read. In 7B C0 the byte at index 1 can never
  // occur in UTF-8.
  const struct {
    const char* name;
    const char* set;
    const char* expected;
  } runs[] = {
      {"real duration", "duration = 1.5",
       "error occurred while decoding column \"duration\": mismatched types; field type `integer` is not "
       "compatible with SQL type `REAL`"},
      {"text count", "records_extracted = 'many'",
       "error occurred while decoding column \"records_extracted\": mismatched types; field type `integer` is "
       "not compatible with SQL type `TEXT`"},
      {"invalid metadata text", "metadata = CAST(X'7BC0' AS TEXT)",
       "error occurred while decoding column \"metadata\": invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const auto& r : runs) {
    test::exec(sql_, "DELETE FROM run_records");
    for (const char* id : {"r1", "r2", "r3"}) {
      // id[1] is the digit of the id, so r2 is dated 2026-01-02 and sits between the two good
      // runs.
      insert_run({id, "a", std::string("2026-01-0") + id[1], "success", "manual", Cell(), Cell(), "[]", "{}", "t"},
                 1, 2);
    }
    test::exec(sql_, std::string("UPDATE run_records SET ") + r.set + " WHERE id = 'r2'");
    EXPECT_EQ(text_of(cmd::get_project_run_history(*pool_, "a")), std::string("error: ") + r.expected) << r.name;
    expect_history_matches("a");
  }
}

}  // namespace
}  // namespace gleanary::db
