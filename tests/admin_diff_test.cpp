// orgtree-admin diff, restore --dry-run and import --dry-run: the difference
// between the stored tree and a hierarchy file or an import, run as a child
// process on fresh databases with real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/hierarchy_snapshot.h"
#include "hierarchy/hierarchy_file.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::ProcessResult;
using testing::TempDir;

// Names go into the database and the hierarchy files as Windows-1251, while the program's output
// is compared as UTF-8, so expected output does not pass through here.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

ProcessResult Admin(std::vector<std::string> args) { return testing::RunAdmin(std::move(args)); }

// A line counts once its line feed is there: "a\nb" gives just "a". Comparing with the result thus
// also checks that the last line of the output is ended.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Фирма(Управление(Иван Петров, Мария Иванова), Счетоводство, Комисия).
const std::vector<IgtRecord>& Stored() {
  // A child's key is its parent's key and one more character, and the last field is the depth, the
  // key's length less three: "###" is 0, "#####" is 2. The static is built on first use and then
  // shared.
  static const std::vector<IgtRecord> records = {
      {1, "###", 0, 0, "G", W("Фирма"), 0},
      {2, "####", 0, 10, "G", W("Управление"), 1},
      {3, "#####", 100, 10, "R", W("Иван Петров"), 2},
      {4, "####&", 101, 10, "R", W("Мария Иванова"), 2},
      {5, "###&", 0, 20, "G", W("Счетоводство"), 1},
      {6, "###(", 0, 0, "V", W("Комисия"), 1},
  };
  return records;
}

// The same organisation after a day's work: Мария moved to Счетоводство,
// Комисия renamed, Иван Петров made inactive, a new group, Управление kept.
const std::vector<IgtRecord>& Edited() {
  // The first field is renumbered here: Счетоводство goes from 5 to 4 and Мария from 4 to 5. The
  // expected lines report no change for Счетоводство, so that number must not be what identifies a
  // node.
  static const std::vector<IgtRecord> records = {
      {1, "###", 0, 0, "G", W("Фирма"), 0},
      {2, "####", 0, 10, "G", W("Управление"), 1},
      {3, "#####", 100, 10, "X", W("Иван Петров"), 2},
      {4, "###&", 0, 20, "G", W("Счетоводство"), 1},
      {5, "###&#", 101, 20, "R", W("Мария Иванова"), 2},
      {6, "###(", 0, 0, "V", W("Бюджетна комисия"), 1},
      {7, "###)", 0, 0, "V", W("Архив"), 1},
  };
  return records;
}

// The lines follow the edited tree from top to bottom. Positions count from 1 among the children
// of one parent: Архив comes after Управление, Счетоводство and the renamed group, so it is at 4.
const std::vector<std::string> kEditedLines = {
    "Сменен вид: „Иван Петров“ от потребител на неактивен потребител",
    "Преместен: потребител „Мария Иванова“ от „Управление“, позиция 2, в „Счетоводство“, "
    "позиция 1",
    "Преименуван: виртуална група „Комисия“ на „Бюджетна комисия“",
    "Добавен: виртуална група „Архив“ в „Фирма“, позиция 4",
};

class AdminDiffTest : public testing::AdminProgramTest {
 protected:
  // The departments and users are stored beside the tree and agree with it: both users belong to
  // department 10, as their rows in Stored() say.
  void SetUp() override {
    OnDb([](Database& db) {
      testing::InsertDepartment(db, 10, W("Управление"));
      testing::InsertDepartment(db, 20, W("Счетоводство"));
      testing::InsertUser(db, {100, W("Иван Петров"), 10});
      testing::InsertUser(db, {101, W("Мария Иванова"), 10});
      Query q(db);
      ReplaceIgroupRows(q, Stored());
    });
  }
  std::string WriteIgt(const std::string& name, const std::vector<IgtRecord>& records) const {
    WriteWholeFile(files_.File(name), EncodeIgtFile(records));
    return files_.File(name);
  }
  // Reads the table back after the child process has ended, so comparing it with Stored() shows
  // what the command left in the database.
  std::vector<IgtRecord> Igroup() const {
    std::vector<IgtRecord> rows;
    OnDb([&](Database& db) {
      Query q(db);
      rows = ReadIgroupRecords(q);
    });
    return rows;
  }
  std::string Db() const { return fresh_.PathName(); }

  TempDir files_;
};

TEST_F(AdminDiffTest, TheStoredTreeExportedIsNoDifference) {
  const std::string file = files_.File("exported.igt");
  ASSERT_EQ(Admin({"export", "--database", Db(), file}).ExitCode, 0);
  const ProcessResult r = Admin({"diff", "--database", Db(), file});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
}

TEST_F(AdminDiffTest, AFileThatDiffersGivesOneLinePerChangeInAStableOrderAndStatusOne) {
  const std::string file = WriteIgt("edited.igt", Edited());
  const ProcessResult r = Admin({"diff", "--database", Db(), file});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_EQ(LinesOf(r.Out), kEditedLines);
  // A second run over the same input must give the same bytes, so the order cannot depend on
  // chance.
  EXPECT_EQ(Admin({"diff", "--database", Db(), file}).Out, r.Out);
  EXPECT_EQ(Igroup(), Stored());
}

// Status 1 already means that the trees differ. A script can tell a failed comparison from a real
// difference just because trouble has a status of its own, 2.
TEST_F(AdminDiffTest, TroubleIsStatusTwoNotDifference) {
  const std::string junk = files_.File("junk.igt");
  WriteWholeFile(junk, "not a hierarchy file");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"no file", {"diff", "--database", Db()}},
      {"missing file", {"diff", "--database", Db(), files_.File("none.igt")}},
      {"junk", {"diff", "--database", Db(), junk}},
      {"no database", {"diff", "--database", files_.File("none.fdb"), WriteIgt("e.igt", Edited())}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r = Admin(c.args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err, "");
    // Text on standard output would read as a list of changes, so trouble is told on standard
    // error.
    EXPECT_EQ(r.Out, "");
  }
}

// Prints the same lines as diff but ends with 0: here a difference is the expected answer, not a
// result to signal.
TEST_F(AdminDiffTest, RestoreDryRunPrintsTheDifferenceAndChangesNothing) {
  const std::string file = WriteIgt("edited.igt", Edited());
  const ProcessResult r = Admin({"restore", "--dry-run", "--database", Db(), file});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(LinesOf(r.Out), kEditedLines);
  // The note that the table is unchanged goes to standard error, which leaves standard output
  // equal to the diff.
  EXPECT_NE(r.Err.find("IGROUP е непроменена"), std::string::npos) << r.Err;
  EXPECT_EQ(Igroup(), Stored());
  // A dry run must leave no trace in these two tables either; both are expected to be empty still.
  EXPECT_EQ(Count("actlog"), 0);
  EXPECT_EQ(Count("compdescr"), 0);
}

TEST_F(AdminDiffTest, ImportDryRunSummaryHoldsTheTreeDifference) {
  const std::string list = files_.File("staff.csv");
  // One row that places Мария under Счетоводство while the stored tree has her under Управление,
  // which must come out as a single move.
  WriteWholeFile(list, "m,Мария Иванова,,,,Счетоводство,Счетоводител\n");
  const ProcessResult r =
      Admin({"import", "--database", Db(), "--separator", ",", "--dry-run", list});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // The heading and its line are searched as one string, so the count of 1 must be followed
  // directly by the change it counts.
  EXPECT_NE(r.Out.find("Промени в дървото: 1\n"
                       "  Преместен: потребител „Мария Иванова“ от „Управление“, позиция 2, в "
                       "„Счетоводство“, позиция 1\n"),
            std::string::npos)
      << r.Out;
  EXPECT_EQ(Igroup(), Stored());
}

}  // namespace
}  // namespace orgtree
