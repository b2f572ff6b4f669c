// orgtree-admin import, run as a child process on fresh databases with the
// embedded engine and real list files.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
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

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

ProcessResult Admin(std::vector<std::string> args) { return testing::RunAdmin(std::move(args)); }

class AdminImportTest : public testing::AdminProgramTest {
 protected:
  // Org(Продажби(Иван Петров)); Мария Иванова is not in the tree.
  void SetUp() override {
    OnDb([](Database& db) {
      testing::InsertDepartment(db, 10, W("Продажби"));
      testing::InsertUser(db, {100, W("Иван Петров"), 10});
      testing::InsertUser(db, {101, W("Мария Иванова"), 10});
      Query q(db);
      ReplaceIgroupRows(q, {{1, "###", 0, 0, "G", "Org", 0},
                            {2, "####", 0, 10, "G", W("Продажби"), 1},
                            {3, "#####", 100, 10, "R", W("Иван Петров"), 2}});
    });
  }
  std::string List(const std::string& utf8) {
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
  const std::string tree_ = "select ig_coment from igroup order by ig_key";
};

TEST_F(AdminImportTest, ImportSavesTreeWithAuditAndNestingAndExitsZeroWhenAllRowsGoIn) {
  const ProcessResult r =
      Import(List("m,Мария Иванова,,,Търговия,Книги,Продавач\n"), {"--separator", ","});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Редове: 1, въведени: 1, невъведени: 0"), std::string::npos) << r.Out;
  EXPECT_EQ(Column(tree_), (std::vector<std::string>{"Org", "Продажби", "Иван Петров", "Търговия",
                                                     "Книги", "Мария Иванова"}));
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
  const ProcessResult r = Import(List("x;Няма Такъв;;;;Склад;\nm;Мария Иванова;;;;;\n"),
                                 {"--default-department", "Управление", "--rejected", rejected});
  EXPECT_EQ(r.ExitCode, 1);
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
  const ProcessResult first =
      Import(List("m,Мария Иванова,,Варна,,Книги,Продавач\n"
                  "s,Стоян Стоев,,\"Пловдив, център\",Търговия,Книги,\"Старши, продавач\"\n"),
             {"--separator", ",", "--rejected", rejected});
  EXPECT_EQ(first.ExitCode, 1) << first.Err;
  const std::string bytes = ReadWholeFile(rejected);
  EXPECT_EQ(bytes.rfind("s,Стоян Стоев,,\"Пловдив, център\",Търговия,Книги,\"Старши, продавач\","
                        ",,,,,",
                        0),
            0u)
      << bytes;
  EXPECT_TRUE(bytes.ends_with("\n") && bytes.find('\r') == std::string::npos) << bytes;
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
    const ProcessResult r = Import(List("m\tМария Иванова\t\t\t\tКниги\tПродавач\n"),
                                   {"--separator", separator, "--dry-run"});
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("въведени: 1"), std::string::npos) << r.Out;
  }
}

// Not a staff list: refused before anything is written, naming the line.
TEST_F(AdminImportTest, BinaryFileIsRefusedAndChangesNothing) {
  const std::string path = dir_.File("random.csv");
  WriteWholeFile(path, "m;Мария Иванова;;;;Книги;\n" + std::string("\x7F\x45LF\x02\0\0", 7));
  const ProcessResult r = Import(path);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("не е текстов файл: ред 2"), std::string::npos) << r.Err;
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
}

TEST_F(AdminImportTest, SheetOfTooManyRowsIsRefusedBeforeTheImport) {
  const ProcessResult r = Import(ORGTREE_SOURCE_DIR "/tests/data/import/repeated_rows.ods");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("повече от 200000 реда"), std::string::npos) << r.Err;
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("select count(*) from actlog"), std::vector<std::string>{"0"});
}

TEST_F(AdminImportTest, DryRunWritesNothing) {
  const std::vector<std::string> before = Column(tree_);
  const ProcessResult r = Import(List("m;Мария Иванова;;Варна;;Книги;\n"), {"--dry-run"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Само проверка"), std::string::npos);
  EXPECT_NE(r.Out.find("Книги"), std::string::npos);
  EXPECT_EQ(Column(tree_), before);
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("select count(*) from subdev"), std::vector<std::string>{"0"});
  EXPECT_EQ(Column("select count(*) from actlog"), std::vector<std::string>{"0"});
}

// A separator is one character: an empty one is bad usage, refused before
// anything is read or written.
TEST_F(AdminImportTest, EmptySeparatorIsRefused) {
  const ProcessResult r = Import(List("m;Мария Иванова;;;;Книги;\n"), {"--separator", ""});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("сепаратор"), std::string::npos) << r.Err;
  EXPECT_EQ(Column("select count(*) from destination_nom"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace orgtree
