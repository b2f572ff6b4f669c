// orgtree-admin import, run as a child process on fresh databases with the
// embedded engine and real list files.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "common/terminal_process.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/hierarchy_snapshot.h"
#include "support/file_io.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EnvChanges;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempDir;

// Rows and SQL text go to the database in Windows-1251, while the list files, the program's output
// and the values Column returns are compared as UTF-8 literals. Text sent straight to the database
// therefore goes through here first.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

ProcessResult Admin(std::vector<std::string> args) { return testing::RunAdmin(std::move(args)); }

// A test writes a list with List, runs the program on it with Import, then reads the tables back
// through Column or Count. The three tree rows stored by SetUp are the baseline that the expected
// captions and counts build on.
class AdminImportTest : public testing::AdminProgramTest {
 protected:
  // Org(Продажби(Иван Петров)); Мария Иванова is not in the tree.
  void SetUp() override {
    OnDb([](Database& db) {
      testing::InsertDepartment(db, 10, W("Продажби"));
      testing::InsertUser(db, {100, W("Иван Петров"), 10});
      testing::InsertUser(db, {101, W("Мария Иванова"), 10});
      Query q(db);
      // A key extends its parent's key by one character, and the last number is the depth: "###"
      // is 0, "####" is 1, "#####" is 2.
      ReplaceIgroupRows(q, {{1, "###", 0, 0, "G", "Org", 0},
                            {2, "####", 0, 10, "G", W("Продажби"), 1},
                            {3, "#####", 100, 10, "R", W("Иван Петров"), 2}});
    });
  }
  std::string List(const std::string& utf8) {
    // The name is fixed, so a second call in one test overwrites the first list. Tests also look
    // for "staff.csv:1:" in the messages.
    const std::string path = dir_.File("staff.csv");
    WriteWholeFile(path, utf8);
    return path;
  }
  ProcessResult Import(const std::string& file, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"import", "--database", fresh_.PathName()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file);
    return Admin(args);
  }

  TempDir dir_;
  // A parent's key is a prefix of its children's keys, so ordering by key puts a parent before its
  // children. Indexes 0 to 2 are the rows of SetUp, and what an import adds at the end of the tree
  // starts at 3.
  const std::string tree_ = "select ig_coment from igroup order by ig_key";
};

TEST_F(AdminImportTest, ImportSavesTreeWithAuditAndNestingAndExitsZeroWhenAllRowsGoIn) {
  // The fields used here are the name (2nd), two nested departments (5th and 6th) and the post
  // (7th). The 4th, empty in this row, is the text that goes to subdev.
  const ProcessResult r =
      Import(List("m,Мария Иванова,,,Търговия,Книги,Продавач\n"), {"--separator", ","});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Редове: 1, въведени: 1, невъведени: 0"), std::string::npos) << r.Out;
  EXPECT_EQ(Column(tree_), (std::vector<std::string>{"Org", "Продажби", "Иван Петров", "Търговия",
                                                     "Книги", "Мария Иванова"}));
  // 101 is the user SetUp created: the row is matched to that user by name and fills in the post.
  EXPECT_EQ(Column("select res_post from resolutors_nom where res_id = 101"),
            std::vector<std::string>{"Продавач"});
  EXPECT_EQ(Column("select count(*) from actlog"), std::vector<std::string>{"1"});
  // Книги nests in Търговия.
  EXPECT_EQ(Column("select count(*) from hnestednodes h join destination_nom d on "
                   "d.dest_id = h.hnn_nodeid where h.hnn_distance = 1"),
            std::vector<std::string>{"1"});
}

TEST_F(AdminImportTest, RowNotImportedGivesExitOneAndIsNamedInTheSummary) {
  const std::string rejected = dir_.File("rejected.csv");
  // The first row names a user who does not exist. The second names no department, so the one from
  // --default-department has to take its user.
  const ProcessResult r = Import(List("x;Няма Такъв;;;;Склад;\nm;Мария Иванова;;;;;\n"),
                                 {"--default-department", "Управление", "--rejected", rejected});
  EXPECT_EQ(r.ExitCode, 1);
  // The summary on standard output gives file, line and name, with lines counted from 1; the
  // reason goes to standard error.
  EXPECT_NE(r.Out.find("staff.csv:1: Няма Такъв"), std::string::npos) << r.Out;
  EXPECT_NE(r.Err.find("Не е намерен Няма Такъв"), std::string::npos) << r.Err;
  // What could go in is saved all the same.
  EXPECT_EQ(Column(tree_).back(), "Мария Иванова");
  EXPECT_EQ(Column(tree_)[3], "Управление");
  // In UTF-8, as the list was.
  EXPECT_EQ(ReadWholeFile(rejected).rfind("x;Няма Такъв;;;;Склад;;;;;;;", 0), 0u);
}

// The rows not imported from a "," list in UTF-8 with LF line ends come back
// in that form, quoted where a field holds a comma; once their user exists,
// the file imports again as the rows were.
TEST_F(AdminImportTest, RejectedRowsOfACommaListImportAgainAsTheRowsWere) {
  const std::string rejected = dir_.File("rejected.csv");
  // Only the second row fails, since Стоян Стоев is not a user yet. Two of its fields hold the
  // separator itself, so splitting without regard to quotes would shift every field after them.
  const ProcessResult first =
      Import(List("m,Мария Иванова,,Варна,,Книги,Продавач\n"
                  "s,Стоян Стоев,,\"Пловдив, център\",Търговия,Книги,\"Старши, продавач\"\n"),
             {"--separator", ",", "--rejected", rejected});
  EXPECT_EQ(first.ExitCode, 1) << first.Err;
  const std::string bytes = ReadWholeFile(rejected);
  // The row is padded on the way out: its 7 fields need 6 commas, but at least 12 are written.
  // Comparing only the start of the file leaves room for whatever follows the padding.
  EXPECT_EQ(bytes.rfind("s,Стоян Стоев,,\"Пловдив, център\",Търговия,Книги,\"Старши, продавач\","
                        ",,,,,",
                        0),
            0u)
      << bytes;
  EXPECT_TRUE(bytes.ends_with("\n") && bytes.find('\r') == std::string::npos) << bytes;
  // The missing user was the one reason for the refusal, so adding him must be enough for the
  // unedited file to go in with exit status 0.
  OnDb([](Database& db) { testing::InsertUser(db, {102, W("Стоян Стоев"), 10}); });
  const ProcessResult again = Import(rejected, {"--separator", ","});
  EXPECT_EQ(again.ExitCode, 0) << again.Out << again.Err;
  EXPECT_EQ(Column("select res_post from resolutors_nom where res_id = 102"),
            std::vector<std::string>{"Старши, продавач"});
  EXPECT_EQ(Column("select sd_text from subdev join resolutors_nom on res_subd = sd_id "
                   "where res_id = 102"),
            std::vector<std::string>{"Пловдив, център"});
  EXPECT_EQ(Column(tree_).back(), "Стоян Стоев");
}

// A tab is given as "\t" (or "tab"), as a shell cannot easily pass one.
TEST_F(AdminImportTest, TabSeparatorAsBackslashT) {
  for (const char* separator : {"\\t", "tab", "\t"}) {
    SCOPED_TRACE(separator);
    // A dry run leaves the database as it was, so all three spellings of the separator meet the
    // same tree.
    const ProcessResult r = Import(List("m\tМария Иванова\t\t\t\tКниги\tПродавач\n"),
                                   {"--separator", separator, "--dry-run"});
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("въведени: 1"), std::string::npos) << r.Out;
  }
}

// Not a staff list: refused before anything is written, naming the line.
TEST_F(AdminImportTest, BinaryFileIsRefusedAndChangesNothing) {
  const std::string path = dir_.File("random.csv");
  // The length 7 is given because the bytes end in NULs, where a plain C string would stop. The
  // first line is a good row, so the refusal must come before that row is acted on.
  WriteWholeFile(path, "m;Мария Иванова;;;;Книги;\n" + std::string("\x7F\x45LF\x02\0\0", 7));
  const ProcessResult r = Import(path);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("не е текстов файл: ред 2"), std::string::npos) << r.Err;
  // The one department is Продажби from SetUp; a second would be Книги, created from the good
  // first line.
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
}

TEST_F(AdminImportTest, SheetOfTooManyRowsIsRefusedBeforeTheImport) {
  // This list is a spreadsheet from the source tree, so the row limit is tested on a format other
  // than delimited text.
  const ProcessResult r = Import(ORGTREE_SOURCE_DIR "/tests/data/import/repeated_rows.ods");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("повече от 200000 реда"), std::string::npos) << r.Err;
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("select count(*) from actlog"), std::vector<std::string>{"0"});
}

TEST_F(AdminImportTest, DryRunWritesNothing) {
  const std::vector<std::string> before = Column(tree_);
  // For real, this row would create the department Книги, add Варна to subdev, place the user in
  // the tree and leave an audit record. Each of those tables is checked below.
  const ProcessResult r = Import(List("m;Мария Иванова;;Варна;;Книги;\n"), {"--dry-run"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Само проверка"), std::string::npos);
  EXPECT_NE(r.Out.find("Книги"), std::string::npos);
  EXPECT_EQ(Column(tree_), before);
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("select count(*) from subdev"), std::vector<std::string>{"0"});
  EXPECT_EQ(Column("select count(*) from actlog"), std::vector<std::string>{"0"});
}

TEST_F(AdminImportTest, HeadingLineIsRefusedUnlessTheCommandLineSaysWhatItIs) {
  const std::string list = List("Портр. име;Име;;;;Отдел;Пост\nm;Мария Иванова;;;;Книги;\n");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int exitCode;
    int departments;       // afterwards
    bool headingImported;  // "Име" looked up as a user
  };
  const Case cases[] = {
      {"neither", {}, 1, 1, false},
      {"--header", {"--header"}, 0, 2, false},
      {"--no-header", {"--no-header"}, 1, 3, true},
  };
  // The cases share one database and run in order. The first changes nothing, --header creates
  // Книги and brings the departments to 2, and --no-header finds Книги already there. Reordering
  // them changes the counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r = Import(list, c.options);
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Err;
    // Both sides are booleans: the message must appear when no option was given and must be absent
    // when one was.
    EXPECT_EQ(r.Err.find("staff.csv:1: първият ред прилича на заглавен ред") != std::string::npos,
              c.options.empty())
        << r.Err;
    EXPECT_EQ(r.Err.find("Не е намерен Име") != std::string::npos, c.headingImported) << r.Err;
    // The row of "Име" is not imported: its department "Отдел" is never created.
    EXPECT_EQ(Count("destination_nom"), c.departments == 3 ? 2 : c.departments);
    EXPECT_TRUE(Column("select dest_txt from destination_nom where dest_txt = '" + W("Отдел") + "'")
                    .empty());
  }
  // The two options contradict each other, which is bad usage (2), not a failed import (1).
  const ProcessResult both = Import(list, {"--header", "--no-header"});
  EXPECT_EQ(both.ExitCode, 2);
}

TEST_F(AdminImportTest, RejectedFileThatCannotBeWrittenLosesNothingElse) {
  // The folder does not exist, so the rejected rows cannot be written, while the good row has to
  // stay saved and audited.
  const ProcessResult r = Import(List("x;Няма Такъв;;;;Склад;\nm;Мария Иванова;;;;Книги;\n"),
                                 {"--rejected", dir_.File("missing-folder") + "/rejected.csv"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("въведеното остава записано"), std::string::npos) << r.Err;
  EXPECT_EQ(Column(tree_).back(), "Мария Иванова");
  EXPECT_EQ(Count("actlog"), 1);
}

// A larger list, so that a signal finds the import at work.
class AdminImportInterruptTest : public AdminImportTest {
 protected:
  // The interrupt test waits for the text " от 4000 реда", so this number and that text must
  // change together.
  static constexpr int kUsers = 4000;
  void SetUp() override {
    // The base rows come first: the users added below belong to its department 10, and their ids
    // from 1000 up keep clear of 100 and 101.
    AdminImportTest::SetUp();
    OnDb([](Database& db) {
      // One transaction for all the inserts, not one for each of the 4000 users.
      db.StartTransaction();
      for (int i = 0; i < kUsers; ++i) testing::InsertUser(db, {1000 + i, UserName(i), 10});
      db.Commit();
    });
    std::string rows;
    // The remainders give 30 districts, 5 directorates and 50 departments. As 50 is a multiple of
    // 5, a department number falls under one directorate only: user 57 gets Район 27, Дирекция 2
    // and Отдел 7, and so does every other user of Отдел 7 get Дирекция 2.
    for (int i = 0; i < kUsers; ++i)
      rows += "u;" + Win1251ToUtf8(UserName(i)) + ";;Район " + std::to_string(i % 30) +
              ";Дирекция " + std::to_string(i % 5) + ";Отдел " + std::to_string(i % 50) +
              ";Експерт\n";
    list_ = List(rows);
  }
  // The result is in Windows-1251, ready for InsertUser; the list converts it back to UTF-8.
  static std::string UserName(int i) { return W("Служител ") + std::to_string(i); }
  // Every table the import writes, its rows sorted; the audit records counted
  // (they carry the time).
  std::string Tables() const {
    std::string all;
    OnDb([&](Database& db) {
      for (const char* t :
           {"destination_nom", "subdev", "resolutors_nom", "igroup", "hnestednodes"}) {
        std::vector<std::string> rows;
        Query q(db);
        // The query has no "order by", so the rows may come in any order. Sorting them below lets
        // two dumps be compared as strings.
        q.SetSQL(std::string("select * from ") + t);
        q.Open();
        for (; !q.Eof(); q.Next()) {
          std::string row;
          for (int i = 0; i < q.FieldCount(); ++i) row += q.Fields(i).AsString() + "|";
          rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        all += std::string(t) + ":" + std::to_string(rows.size()) + "\n";
        for (const std::string& row : rows) all += row + "\n";
      }
      Query q(db);
      q.SetSQL("select count(*) from actlog");
      q.Open();
      all += "actlog:" + q.Fields(0).AsString() + "\n";
    });
    return all;
  }
  // The whole command line, program included, for the runners that start a process directly; Admin
  // takes the arguments alone.
  std::vector<std::string> Args() const {
    return {testing::kAdminProgram, "import", "--database", fresh_.PathName(), list_};
  }
  std::string list_;
};

// Ctrl-C on the terminal while the rows go in: everything is rolled back and
// the summary says so.
TEST_F(AdminImportInterruptTest, InterruptOnTheTerminalRollsEverythingBack) {
  const std::string before = Tables();
  // The control character is sent once the progress text shows, which puts the interrupt in the
  // middle of the rows. LANGUAGE is unset so that the messages come in Bulgarian.
  const ProcessResult r = testing::RunOnTerminal(
      Args(), {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}}, {{" от 4000 реда", "\x03"}});
  EXPECT_EQ(r.ExitCode, 1) << r.Out;
  EXPECT_NE(r.Out.find("Въвеждането е прекъснато: нищо не е записано."), std::string::npos)
      << r.Out;
  // A plain comparison, as EXPECT_EQ would print both dumps, thousands of rows long, when it
  // fails.
  EXPECT_TRUE(Tables() == before);
}

// Guards against a kill leaving the user table imported and the tree not:
// killed at any moment, the import is either all there or not at all.
TEST_F(AdminImportInterruptTest, KilledAtAnyMomentLeavesEveryTableAsBeforeOrAllOfIt) {
  // Taken while no process has the database open and before the first import; every round starts
  // from this copy.
  const std::string copy = dir_.File("before.fdb");
  std::filesystem::copy_file(fresh_.PathName(), copy);
  const std::string before = Tables();
  // One undisturbed run gives both the duration that the kill times are scaled to and the finished
  // state to compare with.
  testing::RunningProcess whole(Args(), {{"LC_ALL", "C.UTF-8"}});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(whole.WaitForEnd(120), -1);
  const auto duration = std::chrono::steady_clock::now() - start;
  const std::string after = Tables();
  // If the import changed nothing, the check in the loop would pass whatever a kill did.
  ASSERT_TRUE(after != before);
  // The fixed seed repeats the same fractions of the duration from run to run. With a factor of up
  // to 1.1, a 2 second import is killed between 0 and 2.2 seconds after its start.
  std::mt19937 random(19);
  int between = 0;
  for (int round = 0; round < 12; ++round) {
    std::filesystem::copy_file(copy, fresh_.PathName(),
                               std::filesystem::copy_options::overwrite_existing);
    // Anywhere from the start to a little past the whole run's length.
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(duration) *
                       std::uniform_real_distribution<double>(0.0, 1.1)(random);
    {
      // The process is waited for inside this block, so it has let go of the database before
      // Tables opens it.
      testing::RunningProcess child(Args(), {{"LC_ALL", "C.UTF-8"}});
      std::this_thread::sleep_for(delay);
      ::kill(child.Pid(), SIGKILL);
      ASSERT_NE(child.WaitForEnd(60), -1);
    }
    const std::string now = Tables();
    // A finished round can equal the earlier full run because both start from the same file and
    // audit records are compared by number, not by content.
    EXPECT_TRUE(now == before || now == after) << "round " << round;
    if (now == before) ++between;
  }
  // Most kills land before the commit.
  EXPECT_GT(between, 0);
}

// A separator is one character: an empty one is bad usage, refused before
// anything is read or written.
TEST_F(AdminImportTest, EmptySeparatorIsRefused) {
  const ProcessResult r = Import(List("m;Мария Иванова;;;;Книги;\n"), {"--separator", ""});
  // Status 2 is for a wrong command line, 1 for an import that was refused or incomplete.
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("сепаратор"), std::string::npos) << r.Err;
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace orgtree
