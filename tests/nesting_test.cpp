#include "editor/core/nesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "data/db_man.h"
#include "hierarchy/hierarchy.h"
#include "support/text.h"

namespace orgtree {
namespace {

// (parent, node, distance, level)
using Row = std::tuple<int, int, int, int>;

class NestingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_.Connect(db_);
    man_ = std::make_unique<tBDEMan>(db_);
  }

  TreeNode* Root(const std::string& caption = "R") {
    h_.TV.SetSelected(nullptr);
    TreeNode* root = h_.AddNode(NodeKind::Department, false, caption, caption, 0, 0);
    h_.TV.SetImageIndex(root, NodeImage::Root);
    h_.TV.SetSelectedIndex(root, NodeImage::RootSelected);
    return root;
  }
  TreeNode* Add(TreeNode* parent, std::string_view kind, const std::string& caption, int id) {
    h_.TV.SetSelected(parent);
    const bool user = kind == "R" || kind == "X";
    return h_.AddNode(*KindOfLetter(kind[0]), false, caption, caption, user ? id : 0,
                      user ? 0 : id);
  }
  TreeNode* Dept(TreeNode* parent, const std::string& caption, int id) {
    return Add(parent, "G", caption, id);
  }

  void Build() {
    NestingFeedback feedback;
    feedback.Log = [this](const std::string& line) { log_.push_back(line); };
    feedback.ProcessEvents = [this] { ++processed_; };
    BuildNesting(h_, *man_, feedback);
  }

  std::vector<Row> Table() {
    Query q(db_);
    q.SetSQL("select HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL from HNESTEDNODES");
    q.Open();
    std::vector<Row> rows;
    for (; !q.Eof(); q.Next()) {
      rows.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                        q.Fields(3).AsInteger());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  static std::vector<Row> Sorted(std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  testing::FreshDatabase fresh_;
  Database db_;
  std::unique_ptr<tBDEMan> man_;
  Hierarchy h_;
  std::vector<std::string> log_;
  int processed_ = 0;
};

TEST_F(NestingTest, WorkedExample) {
  TreeNode* r = Root("R");
  TreeNode* a = Dept(r, "A", 10);
  TreeNode* b = Dept(a, "B", 20);
  Dept(b, "C", 30);
  TreeNode* v = Add(r, "V", "V", 0);
  Dept(v, "D", 40);
  Add(b, "R", "user of B", 7);  // users are never part of the table

  Build();

  EXPECT_EQ(Table(), Sorted({{10, 20, 1, 1},
                             {10, 30, 2, 1},
                             {20, 30, 1, 2},
                             {10, 10, 0, 1},
                             {20, 20, 0, 2},
                             {30, 30, 0, 3},
                             {40, 40, 0, 2}}));
  EXPECT_EQ(log_,
            (std::vector<std::string>{"   Nested [A:10] --> [B:20]", "   Nested [B:20] --> [C:30]",
                                      "start walking from R"}));
  EXPECT_EQ(processed_, 2);  // once after each logged pair
  EXPECT_TRUE(man_->LastError.empty()) << man_->LastError;
}

TEST_F(NestingTest, CaptionsAreLoggedAsTheirBytes) {
  TreeNode* r = Root(Utf8ToWin1251("Фирма"));
  TreeNode* a = Dept(r, Utf8ToWin1251("Управление"), 1);
  Dept(a, Utf8ToWin1251("Счетоводство"), 2);
  Build();
  EXPECT_EQ(log_, (std::vector<std::string>{
                      Utf8ToWin1251("   Nested [Управление:1] --> [Счетоводство:2]"),
                      Utf8ToWin1251("start walking from Фирма")}));
}

struct EdgeCase {
  const char* name;
  void (*build)(NestingTest&);
  std::vector<Row> rows;
};

class NestingEdgeCases : public NestingTest, public ::testing::WithParamInterface<EdgeCase> {
 public:
  using NestingTest::Add;
  using NestingTest::Dept;
  using NestingTest::Root;
};

TEST_P(NestingEdgeCases, GiveTheirTable) {
  GetParam().build(*this);
  Build();
  EXPECT_EQ(Table(), Sorted(GetParam().rows));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, NestingEdgeCases,
    ::testing::Values(EdgeCase{"NoDepartments",
                               [](NestingTest& t) {
                                 auto* self = static_cast<NestingEdgeCases*>(&t);
                                 TreeNode* r = self->Root();
                                 TreeNode* v = self->Add(r, "V", "group", 0);
                                 self->Add(v, "R", "user", 5);
                                 self->Add(r, "X", "inactive", 6);
                               },
                               {}},
                      EdgeCase{"EmptyTree", [](NestingTest&) {}, {}},
                      EdgeCase{"DepartmentUnderTheRootHasOnlyItself",
                               [](NestingTest& t) {
                                 auto* self = static_cast<NestingEdgeCases*>(&t);
                                 self->Dept(self->Root(), "A", 10);
                               },
                               {{10, 10, 0, 1}}},
                      EdgeCase{"BelowAVirtualGroupOnlySelfRows",
                               [](NestingTest& t) {
                                 auto* self = static_cast<NestingEdgeCases*>(&t);
                                 TreeNode* v = self->Add(self->Root(), "V", "group", 0);
                                 TreeNode* d = self->Dept(v, "D", 40);
                                 self->Dept(d, "E", 41);  // not linked to D either
                               },
                               {{40, 40, 0, 2}, {41, 41, 0, 3}}},
                      EdgeCase{"AVirtualGroupBreaksTheChain",
                               [](NestingTest& t) {
                                 auto* self = static_cast<NestingEdgeCases*>(&t);
                                 TreeNode* a = self->Dept(self->Root(), "A", 10);
                                 TreeNode* v = self->Add(a, "V", "group", 0);
                                 TreeNode* b = self->Dept(v, "B", 20);
                                 self->Dept(b, "C", 30);
                               },
                               {{10, 10, 0, 1}, {20, 20, 0, 3}, {30, 30, 0, 4}}},
                      EdgeCase{"ADepartmentTwiceHasTwoSelfRows",
                               [](NestingTest& t) {
                                 auto* self = static_cast<NestingEdgeCases*>(&t);
                                 TreeNode* r = self->Root();
                                 self->Dept(r, "A", 10);
                                 TreeNode* v = self->Add(r, "V", "group", 0);
                                 self->Dept(v, "A", 10);
                               },
                               {{10, 10, 0, 1}, {10, 10, 0, 2}}},
                      EdgeCase{"SiblingsShareTheirAncestors",
                               [](NestingTest& t) {
                                 auto* self = static_cast<NestingEdgeCases*>(&t);
                                 TreeNode* a = self->Dept(self->Root(), "A", 10);
                                 TreeNode* b = self->Dept(a, "B", 20);
                                 self->Dept(b, "C", 30);
                                 self->Dept(b, "D", 31);
                                 self->Dept(a, "E", 21);
                               },
                               {{10, 20, 1, 1},
                                {10, 30, 2, 1},
                                {20, 30, 1, 2},
                                {10, 31, 2, 1},
                                {20, 31, 1, 2},
                                {10, 21, 1, 1},
                                {10, 10, 0, 1},
                                {20, 20, 0, 2},
                                {30, 30, 0, 3},
                                {31, 31, 0, 3},
                                {21, 21, 0, 2}}}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(NestingTest, RebuildReplacesTheTableAndTwiceGivesTheSame) {
  ASSERT_TRUE(man_->ExecSql("wq", "insert into HNESTEDNODES values (1, 2, 3, 4)"));
  TreeNode* a = Dept(Root(), "A", 10);
  Dept(Dept(a, "B", 20), "C", 30);
  Build();
  const std::vector<Row> once = Table();
  EXPECT_EQ(once.size(), 6u);
  EXPECT_EQ(std::count(once.begin(), once.end(), Row{1, 2, 3, 4}), 0);
  Build();
  EXPECT_EQ(Table(), once);
}

TEST_F(NestingTest, DepartmentsOnTwoTopLevelNodesAreWalkedInOrder) {
  Dept(Root("First"), "A", 10);
  TreeNode* second = Dept(nullptr, "Loose", 50);  // a top-level department
  Dept(second, "B", 51);
  Build();
  EXPECT_EQ(Table(), Sorted({{10, 10, 0, 1}, {50, 51, 1, 0}, {50, 50, 0, 0}, {51, 51, 0, 1}}));
  EXPECT_EQ(log_,
            (std::vector<std::string>{"start walking from First", "   Nested [Loose:50] --> [B:51]",
                                      "start walking from Loose"}));
}

// Regression: a refused statement was logged and the rebuild went on, so the
// table ended with some departments' rows missing. A refusal now rolls the
// whole rebuild back: the old table stays whole, the result is false, the
// message is shown and LastError names the statement.
TEST_F(NestingTest, ARefusedStatementRollsTheWholeRebuildBack) {
  ASSERT_TRUE(man_->ExecSql("wq", "insert into HNESTEDNODES values (1, 2, 3, 4)"));
  ASSERT_TRUE(man_->ExecSql("wq", "create exception E_NO_NEST 'refused'"));
  ASSERT_TRUE(man_->ExecSql("wq",
                            "create trigger HNN_REFUSE for HNESTEDNODES before insert as begin "
                            "if (new.HNN_NODEID = 666) then exception E_NO_NEST; end"));
  TreeNode* a = Dept(Root(), "A", 10);
  Dept(a, "B", 20);
  Dept(a, "Bad", 666);
  testing::ScopedScriptedDialogs dialogs;
  dialogs->ExpectMessage();
  NestingFeedback feedback;
  EXPECT_FALSE(BuildNesting(h_, *man_, feedback));
  EXPECT_EQ(Table(), Sorted({{1, 2, 3, 4}}));
  EXPECT_FALSE(db_.InTransaction());
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_NE(dialogs->Shown()[0].text.find("E_NO_NEST"), std::string::npos);
  EXPECT_NE(dialogs->Shown()[0].text.find(NestingKeptText()), std::string::npos);
  EXPECT_NE(man_->LastError.find(" : insert into HNestedNodes(HNN_ParentNodeId,HNN_NodeId,"
                                 "HNN_Distance,HNN_Level)values(10,666,1,1)"),
            std::string::npos)
      << man_->LastError;
}

// Regression: a killed editor left the rows its rebuild had written so far
// (one statement at a time, each committed). A rebuild killed part-way, with
// many rows written in its transaction, leaves the old table whole.
TEST(NestingKilled, RebuildKilledPartWayLeavesTheOldTable) {
  testing::FreshDatabase fresh;
  const std::vector<Row> old = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  {
    Database db;
    fresh.Connect(db);
    Query q(db);
    q.SetSQL("insert into HNESTEDNODES values (:a, :b, :c, :d)");
    for (const auto& [a, b, c, d] : old) {
      q.ParamByName("a").SetInteger(a);
      q.ParamByName("b").SetInteger(b);
      q.ParamByName("c").SetInteger(c);
      q.ParamByName("d").SetInteger(d);
      q.ExecSQL();
    }
  }
  // The probe rebuilds a department with 3,000 below it and kills itself
  // with SIGKILL once its log has reported 1,000 pairs.
  const testing::ProcessResult r = testing::RunProcess({NESTING_PROBE, fresh.PathName(), "1000"});
  EXPECT_EQ(r.ExitCode, -1) << r.Out << r.Err;
  // It had written rows, in its transaction, before it died.
  ASSERT_EQ(r.Out.rfind("rows ", 0), 0u) << r.Out << r.Err;
  EXPECT_GE(std::stoi(r.Out.substr(5)), 999) << r.Out;

  Database db;
  fresh.Connect(db);
  Query q(db);
  q.SetSQL("select HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL from HNESTEDNODES");
  q.Open();
  std::vector<Row> rows;
  for (; !q.Eof(); q.Next())
    rows.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                      q.Fields(3).AsInteger());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, old);
}

}  // namespace
}  // namespace orgtree
