// orgtree-admin's missing and auto-add commands, run as a child process on
// fresh databases with the embedded engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/admin_fixture.h"
#include "common/admin_program.h"
#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "data/database.h"
#include "data/query.h"
#include "editor/core/hierarchy_snapshot.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EnvChanges;
using testing::ProcessResult;
using testing::RunProcess;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

ProcessResult Admin(std::vector<std::string> args) { return testing::RunAdmin(std::move(args)); }

class AdminBulkTest : public testing::AdminProgramTest {
 protected:
  // Org(Sales(Иван Петров)); Мария Иванова (Books) and the inactive Петър
  // Стоянов are missing.
  void SetUp() override {
    OnDb([](Database& db) {
      testing::InsertDepartment(db, 10, W("Продажби"));
      testing::InsertDepartment(db, 20, W("Книги"));
      testing::InsertUser(db, {100, W("Иван Петров"), 10});
      testing::InsertUser(db, {101, W("Мария Иванова"), 20});
      testing::InsertUser(db, {102, W("Петър Стоянов"), 20, "F"});
      Query q(db);
      ReplaceIgroupRows(q, {{1, "###", 0, 0, "G", "Org", 0},
                            {2, "####", 0, 10, "G", W("Продажби"), 1},
                            {3, "#####", 100, 10, "R", W("Иван Петров"), 2}});
    });
  }
};

TEST_F(AdminBulkTest, MissingPrintsActiveThenInactiveUsers) {
  const ProcessResult r = Admin({"missing", "--database", fresh_.PathName()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "101\tМария Иванова\tактивен\n102\tПетър Стоянов\tнеактивен\n");
}

TEST_F(AdminBulkTest, AutoAddSavesTheTreeOnlyWhenConfirmed) {
  const std::string sql = "select ig_coment from igroup order by ig_key";
  // Without a terminal to ask on, nothing changes.
  ProcessResult r = Admin({"auto-add", "--database", fresh_.PathName()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(Column(sql).size(), 3u);

  r = Admin({"auto-add", "--database", fresh_.PathName(), "--yes"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Column(sql),
            (std::vector<std::string>{"Org", "Продажби", "Иван Петров", "Книги", "Мария Иванова"}));
  EXPECT_FALSE(Column("select hnn_nodeid from hnestednodes where hnn_nodeid = 20").empty());
  // The saved tree has every active user: the next run adds nothing.
  r = Admin({"missing", "--database", fresh_.PathName()});
  EXPECT_EQ(r.Out, "102\tПетър Стоянов\tнеактивен\n");
}

// Fault guarded: an empty tree whose root caption cannot be read giving an
// auto-add that added nothing and reported success.
TEST_F(AdminBulkTest, AutoAddWithoutARootCaptionFails) {
  OnDb([](Database& db) {
    Query q(db);
    ReplaceIgroupRows(q, {});
    q.SetSQL("delete from system_strings where sys_id = 2");
    q.ExecSQL();
  });
  const ProcessResult r = Admin({"auto-add", "--database", fresh_.PathName(), "--yes"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("SYSTEM_STRINGS"), std::string::npos) << r.Err;
  EXPECT_TRUE(Column("select ig_coment from igroup").empty());
}

// Fault guarded: the users left out printed twice, once in full and once
// cut to twenty.
TEST_F(AdminBulkTest, AutoAddListsTheUsersLeftOutOnce) {
  OnDb([](Database& db) {
    for (int i = 0; i < 230; ++i)
      testing::InsertUser(db, {200 + i, "U" + std::to_string(1000 + i), 20});
  });
  const ProcessResult r = Admin({"auto-add", "--database", fresh_.PathName(), "--yes"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  // Мария Иванова and the 230 in Книги: 213 fit.
  const std::string last = "U1229 (429)";
  std::size_t count = 0;
  for (std::size_t at = r.Err.find(last); at != std::string::npos; at = r.Err.find(last, at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << r.Err;
  EXPECT_NE(r.Err.find(": 18\n"), std::string::npos) << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 19) << r.Err;
}

}  // namespace
}  // namespace orgtree
