/*
 * Checks the rebuild of HNESTEDNODES against tables written by hand, against a slower pair-by-pair
 * rebuild kept here as the reference, and after a refused insert or a killed process. A test first
 * shapes the tree in h_ through the fixture's helpers, then Build runs BuildNesting on it and
 * gathers its log lines and event calls, and Table reads the result back from the database. The
 * shape tests run the same tree through PerPairNesting in a second database and compare rows,
 * insert order and log. The kill test uses no fixture: a child process does the rebuild and dies,
 * and a new connection looks at what is left.
 */
#include "editor/core/nesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/child_process.h"
#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "data/batch_insert.h"
#include "data/db_man.h"
#include "data/trace.h"
#include "editor/core/nesting_rows.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_node_kind.h"
#include "support/text.h"

namespace orgtree {
namespace {

// (parent, node, distance, level)
using Row = std::tuple<int, int, int, int>;

// Public, so that the tree shapes below build through its helpers.
class NestingTest : public ::testing::Test {
 public:
  // The manager works on db_, so the connection is made before it is created.
  void SetUp() override {
    fresh_.Connect(db_);
    man_ = std::make_unique<tBDEMan>(db_);
  }

  // AddNode places the new node under the selected one, so the selection is cleared to get a
  // top-level node at level 0. The node is added as a department but carries the root images; the
  // expected tables hold no row for it and no pair from it to its children.
  TreeNode* Root(const std::string& caption = "R") {
    h_.TV.SetSelected(nullptr);
    TreeNode* root = h_.AddNode(NodeKind::Department, false, caption, caption, 0, 0);
    h_.TV.SetImageIndex(root, NodeImage::Root);
    h_.TV.SetSelectedIndex(root, NodeImage::RootSelected);
    return root;
  }
  // Users (R and X) pass their id in one argument of AddNode and other kinds in the last one, with
  // 0 in the place not used. A null parent gives a top-level node. The letter must be one
  // KindOfLetter knows, as its result is dereferenced unchecked.
  TreeNode* Add(TreeNode* parent, std::string_view kind, const std::string& caption, int id) {
    h_.TV.SetSelected(parent);
    const bool user = kind == "R" || kind == "X";
    return h_.AddNode(*KindOfLetter(kind[0]), false, caption, caption, user ? id : 0,
                      user ? 0 : id);
  }
  TreeNode* Dept(TreeNode* parent, const std::string& caption, int id) {
    return Add(parent, "G", caption, id);
  }

  // The result of BuildNesting is dropped here, so a test that cares looks at LastError or calls
  // BuildNesting itself. log_ and processed_ are not cleared: a second Build in one test adds to
  // them.
  void Build() {
    NestingFeedback feedback;
    feedback.Log = [this](const std::string& line) { log_.push_back(line); };
    feedback.ProcessEvents = [this] { ++processed_; };
    BuildNesting(h_, *man_, feedback);
  }

  // The select has no order of its own, so the rows are sorted to compare with Sorted(expected).
  // Duplicate rows are kept and count in the comparison.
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

  // Members are destroyed in reverse order: the manager goes before the connection it uses, and
  // the connection before the database file under it. Keep this order when adding members.
  testing::FreshDatabase fresh_;
  Database db_;
  std::unique_ptr<tBDEMan> man_;
  Hierarchy h_;
  std::vector<std::string> log_;
  int processed_ = 0;
};

// R is at level 0, A at 1, B at 2 and C at 3. A pair row carries the level of its ancestor, so A
// above C gives (10, 30, 2, 1), while a self row carries the department's own level, as in (30,
// 30, 0, 3). D hangs under the virtual group V and gets its self row alone.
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
  // The line for a top-level node comes after the pairs below it, and D adds no line because it
  // has no pair.
  EXPECT_EQ(log_,
            (std::vector<std::string>{"   Nested [A:10] --> [B:20]", "   Nested [B:20] --> [C:30]",
                                      "start walking from R"}));
  EXPECT_EQ(processed_, 2);  // once after each logged pair
  EXPECT_TRUE(man_->LastError.empty()) << man_->LastError;
}

// The literals are UTF-8 and the tree holds Windows-1251, so the expected lines are converted as a
// whole; a log that converted captions on the way would differ.
TEST_F(NestingTest, CaptionsAreLoggedAsTheirBytes) {
  TreeNode* r = Root(Utf8ToWin1251("Фирма"));
  TreeNode* a = Dept(r, Utf8ToWin1251("Управление"), 1);
  Dept(a, Utf8ToWin1251("Счетоводство"), 2);
  Build();
  EXPECT_EQ(log_, (std::vector<std::string>{
                      Utf8ToWin1251("   Nested [Управление:1] --> [Счетоводство:2]"),
                      Utf8ToWin1251("start walking from Фирма")}));
}

// build is a plain function pointer, so the lambdas given for it cannot capture. The rows may be
// listed in any order, since the test sorts them.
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

// Passes itself to build as a NestingTest&, which is what makes the downcasts to NestingEdgeCases
// in the cases below valid.
TEST_P(NestingEdgeCases, GiveTheirTable) {
  GetParam().build(*this);
  Build();
  EXPECT_EQ(Table(), Sorted(GetParam().rows));
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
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
                                 // V takes level 2, so B is at 3 and C at 4. Not only is A cut off
                                 // from B: B and C, below the group, are not paired with each
                                 // other either.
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
                                 // Self rows are made per node, not per id: the same pair (10, 10)
                                 // appears once with level 1 and once with level 2, so the table
                                 // must accept repeated pairs.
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
                                 // D copies nothing from its sibling C: it gets (10, 31, 2, 1) and
                                 // (20, 31, 1, 2) from the chain above it.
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

// The rebuild as it ran before blocks, kept as the reference: per pair a
// copy of the parent's rows inside the database and the direct row, then the
// self rows, each a statement of its own, in one transaction.
class PerPairNesting {
 public:
  // Both statements get their text once and are then run again with new parameters. The tree and
  // the database are held by reference and must outlive this object.
  PerPairNesting(const Hierarchy& h, Database& db) : h_(h), db_(db), copy_(db), values_(db) {
    copy_.SetSQL(NestingCopyAncestorsSql());
    values_.SetSQL(NestingValuesSql());
  }

  // The delete and the inserts share one transaction. The self rows follow the pair rows of the
  // whole tree, and this order matters because the shape test compares storage order.
  void Build() {
    db_.StartTransaction();
    Query del(db_);
    del.SetSQL("delete from HNestednodes");
    del.ExecSQL();
    for (int i = 0; i < h_.TV.TopCount(); ++i) {
      Walk(h_.TV.Top(i));
      Log.push_back("start walking from " + h_.TV.Top(i)->Text());
    }
    // Goes over the flat list of nodes, so departments that Walk does not reach, such as those
    // under a virtual group, still get their self row.
    for (const TreeNode* n : h_.TV.Items())
      if (IsDepartment(n)) Values(Id(n), Id(n), 0, n->Level());
    db_.Commit();
  }

  std::vector<std::string> Log;

 private:
  int Id(const TreeNode* n) const { return h_.Info(n).DestId; }
  void Values(int parent, int node, int distance, int level) {
    values_.ParamByName("ParentId").SetInteger(parent);
    values_.ParamByName("NodeId").SetInteger(node);
    values_.ParamByName("Distance").SetInteger(distance);
    values_.ParamByName("Level").SetInteger(level);
    values_.ExecSQL();
  }
  // Goes depth first, and a child's rows are written before its own children are visited, because
  // those copy them. For A, B, C in a chain, C first copies (10, 20, 1, 1) as (10, 30, 2, 1) and
  // then gets the direct row (20, 30, 1, 2). Descending before the inserts would leave the
  // grandchildren without their farther ancestors.
  void Walk(const TreeNode* node) {
    for (int c = 0; c < node->Count(); ++c) {
      const TreeNode* child = node->Child(c);
      // Skips the child together with everything below it, which is why a virtual group or a user
      // breaks the chain.
      if (!IsDepartment(child)) continue;
      // False for a root node: its departments are still walked, but no pair is logged or written
      // from the root to them.
      if (IsDepartment(node)) {
        Log.push_back("   Nested [" + node->Text() + ":" + std::to_string(Id(node)) + "] --> [" +
                      child->Text() + ":" + std::to_string(Id(child)) + "]");
        copy_.ParamByName("ChildId").SetInteger(Id(child));
        copy_.ParamByName("ParentId").SetInteger(Id(node));
        copy_.ExecSQL();
        // The level is that of the parent, the upper end of the pair, not that of the child.
        Values(Id(node), Id(child), 1, node->Level());
      }
      Walk(child);
    }
  }

  const Hierarchy& h_;
  Database& db_;
  Query copy_, values_;
};

// The table in storage order, where the order of the inserts shows.
std::vector<Row> InStorageOrder(Database& db) {
  // rdb$db_key is the place of the record in the file. It tells the insert order only for a table
  // filled once in a fresh database, so do not use it after a second rebuild.
  Query q(db);
  q.SetSQL(
      "select HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL from HNESTEDNODES "
      "order by rdb$db_key");
  q.Open();
  std::vector<Row> rows;
  for (; !q.Eof(); q.Next()) {
    rows.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                      q.Fields(3).AsInteger());
  }
  return rows;
}

struct Shape {
  const char* name;
  void (*build)(NestingTest&);
  int rows;  // -1: whatever the shape gives
};

// GoogleTest finds this by its name and the argument's namespace; without it a failing case would
// print the raw bytes of the struct.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class NestingShapes : public NestingTest, public ::testing::WithParamInterface<Shape> {};

// A department A under the root with n departments below it: n pairs and
// n + 1 self rows. Returns the root.
TreeNode* Wide(NestingTest& t, int n) {
  NestingTest* self = &t;
  TreeNode* root = self->Root();
  TreeNode* a = self->Dept(root, "A", 1);
  // Ids from 100 keep the children apart from A, whose id is 1. A has no department above it, so
  // each child adds exactly one pair row.
  for (int i = 0; i < n; ++i) self->Dept(a, "D" + std::to_string(i), 100 + i);
  return root;
}

// Nested departments n deep below from; returns the deepest.
TreeNode* Chain(NestingTest& t, TreeNode* from, int n, int firstId) {
  NestingTest* self = &t;
  // Each new node becomes the parent of the next, with ids counting up from firstId. With n = 0
  // the node passed in comes back unchanged.
  for (int i = 0; i < n; ++i)
    from = self->Dept(from, "C" + std::to_string(firstId + i), firstId + i);
  return from;
}

// Three results must agree: the rows BuildNesting wrote, the rows of the reference, and the rows
// NestingRows computes from the tree without a database.
TEST_P(NestingShapes, GiveTheRowsOfThePerPairStatementsInTheirOrder) {
  GetParam().build(*this);
  Build();
  EXPECT_TRUE(man_->LastError.empty()) << man_->LastError;

  // The reference gets a fresh file of its own, so both tables start from the same state and their
  // storage order can be compared. The file is declared before its connection and so outlives it.
  testing::FreshDatabase referenceFile;
  Database reference;
  referenceFile.Connect(reference);
  PerPairNesting perPair(h_, reference);
  perPair.Build();

  // Storage order follows the order of the inserts, so equal tables there
  // mean the same rows inserted in the same order.
  const std::vector<Row> written = InStorageOrder(db_);
  EXPECT_EQ(written, InStorageOrder(reference));
  std::vector<Row> computed;
  for (const NestingRow& r : NestingRows(h_))
    computed.emplace_back(r.ParentId, r.NodeId, r.Distance, r.Level);
  // Compared without regard to order; the order of the inserts is already checked against the
  // reference.
  EXPECT_EQ(Sorted(written), Sorted(computed));
  if (GetParam().rows >= 0) {
    EXPECT_EQ(written.size(), static_cast<std::size_t>(GetParam().rows));
  }
  EXPECT_EQ(log_, perPair.Log);
  // The log has one line per pair and one per top-level node, and events are processed only after
  // pairs. Wide with 49 gives 50 lines and one top-level node, hence 49 calls.
  EXPECT_EQ(processed_, static_cast<int>(log_.size()) - h_.TV.TopCount());
}

// Wide with n children gives 2n + 1 rows, an odd number: 49 gives 99 and 50 gives 101. To reach
// 100 the full block adds one department under the root, which brings a self row and no pair.
INSTANTIATE_TEST_SUITE_P(
    Trees, NestingShapes,
    ::testing::Values(Shape{"OneRow", [](NestingTest& t) { Wide(t, 0); }, 1},
                      Shape{"BlockLessOne", [](NestingTest& t) { Wide(t, 49); }, 99},
                      Shape{"AFullBlock", [](NestingTest& t) { t.Dept(Wide(t, 49), "Loose", 7); },
                            100},
                      Shape{"BlockAndOne", [](NestingTest& t) { Wide(t, 50); }, 101},
                      Shape{"ThousandRows", [](NestingTest& t) { Wide(t, 500); }, 1001},
                      // Deeper than the key scheme allows, as an import may leave it.
                      Shape{"DeepChain",
                            [](NestingTest& t) {
                              NestingTest* self = &t;
                              // The department at depth k has k - 1 ancestors and its self row, so
                              // k rows; 1 + 2 + ... + 40 is 820.
                              Chain(t, self->Root(), 40, 1);
                            },
                            40 * 41 / 2},
                      Shape{"DepartmentsPlacedTwice",
                            [](NestingTest& t) {
                              NestingTest* self = &t;
                              TreeNode* r = self->Root();
                              TreeNode* a = self->Dept(r, "A", 10);
                              TreeNode* b = self->Dept(a, "B", 20);
                              self->Dept(b, "C", 30);
                              TreeNode* v = self->Add(r, "V", "group", 0);
                              TreeNode* b2 =
                                  self->Dept(v, "B again", 20);  // its rows are found by id
                              self->Dept(b2, "D", 40);
                              TreeNode* a2 = self->Dept(self->Dept(r, "E", 50), "A again", 10);
                              // Parent and child share id 10 here, so the direct row is (10, 10,
                              // 1, 2), a pair of equal ids whose distance is not 0. Its level 2 is
                              // that of "A again" below E.
                              self->Dept(a2, "A inside itself", 10);
                              // Puts id 30 a second time below B, six steps down instead of one,
                              // so (20, 30, 6, 2) stands beside (20, 30, 1, 2).
                              self->Dept(Chain(t, b, 5, 60), "C again", 30);
                            },
                            -1},
                      Shape{"VirtualGroupsAndUsers",
                            [](NestingTest& t) {
                              NestingTest* self = &t;
                              TreeNode* r = self->Root();
                              TreeNode* a = self->Dept(r, "A", 10);
                              TreeNode* v = self->Add(a, "V", "group", 0);
                              // B is below a virtual group, so the walk reaches neither it nor the
                              // chain under it. This shape has no pairs at all, just the self rows
                              // of its eight departments.
                              TreeNode* b = self->Dept(v, "B", 20);
                              self->Add(b, "R", "user", 5);
                              TreeNode* x = self->Add(b, "X", "inactive", 6);
                              // Users cut the chain as groups do; this department gets only (21,
                              // 21, 0, 5).
                              self->Dept(x, "under a user", 21);
                              self->Dept(Chain(t, b, 3, 30), "below the chain", 40);
                              self->Dept(self->Add(r, "V", "top group", 0), "F", 41);
                            },
                            -1},
                      Shape{"Mixed",
                            [](NestingTest& t) {
                              NestingTest* self = &t;
                              TreeNode* r = self->Root();
                              for (int g = 0; g < 12; ++g) {
                                // Groups 2, 5, 8 and 11 hang under a virtual group and give self
                                // rows only, 20 each. Each of the other eight gives 66 pairs in
                                // its chain, 12 for each of its 8 leaves and 20 self rows, so 182;
                                // together 8 * 182 + 4 * 20 = 1536 rows.
                                TreeNode* top = g % 3 == 2 ? self->Add(r, "V", "group", 0) : r;
                                TreeNode* end = Chain(t, top, 12, 1000 * g + 1);
                                // Eight leaves share five ids: i % 5 repeats the first three, so
                                // siblings with equal ids are covered too.
                                for (int i = 0; i < 8; ++i)
                                  self->Dept(end, "leaf", 1000 * g + 100 + i % 5);
                              }
                            },
                            -1}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// One trace line for the delete and one per block of rows.
TEST_F(NestingTest, TracesEachBlockOnce) {
  Wide(*this, 124);  // 249 rows
  std::vector<std::string> lines;
  Trace().Enabled = true;
  Trace().Output = [&](const std::string& line) { lines.push_back(line); };
  Build();
  // The trace is shared beyond this test and its output refers to the local lines, so both
  // settings are reset before the function ends.
  Trace().Enabled = false;
  Trace().Output = nullptr;
  const auto count = [&](const char* text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_EQ(count("delete from HNestednodes"), 1);
  // Division rounded up, as a last block that is not full still gives a line. With blocks of 100
  // rows, 249 rows would make (249 + 99) / 100 = 3.
  EXPECT_EQ(count("in one block"),
            static_cast<long>((249 + kDefaultBlockRows - 1) / kDefaultBlockRows));
  EXPECT_EQ(Table().size(), 249u);
}

TEST_F(NestingTest, RebuildReplacesTheTableAndTwiceGivesTheSame) {
  // A row with ids that the tree does not use, so finding it later would mean the old table was
  // not emptied.
  ASSERT_TRUE(man_->ExecSql("wq", "insert into HNESTEDNODES values (1, 2, 3, 4)"));
  TreeNode* a = Dept(Root(), "A", 10);
  Dept(Dept(a, "B", 20), "C", 30);
  Build();
  const std::vector<Row> once = Table();
  // Three self rows and the pairs A-B, A-C and B-C.
  EXPECT_EQ(once.size(), 6u);
  EXPECT_EQ(std::count(once.begin(), once.end(), Row{1, 2, 3, 4}), 0);
  Build();
  EXPECT_EQ(Table(), once);
}

TEST_F(NestingTest, DepartmentsOnTwoTopLevelNodesAreWalkedInOrder) {
  Dept(Root("First"), "A", 10);
  // Unlike a root, a top-level department counts: it has a self row at level 0 and its pair with B
  // carries that level, (50, 51, 1, 0).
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
  // The trigger refuses only rows whose node is 666, so the pair of A and B is accepted before the
  // refusal comes.
  ASSERT_TRUE(man_->ExecSql("wq",
                            "create trigger HNN_REFUSE for HNESTEDNODES before insert as begin "
                            "if (new.HNN_NODEID = 666) then exception E_NO_NEST; end"));
  TreeNode* a = Dept(Root(), "A", 10);
  Dept(a, "B", 20);
  Dept(a, "Bad", 666);
  // Set up before the rebuild, since the refusal shows a message that the script must expect.
  testing::ScopedScriptedDialogs dialogs;
  dialogs->ExpectMessage();
  // Left without callbacks: the rebuild has to run when neither a log nor event processing is
  // given.
  NestingFeedback feedback;
  EXPECT_FALSE(BuildNesting(h_, *man_, feedback));
  // The delete at the start of the rebuild is undone as well, so the old row is back.
  EXPECT_EQ(Table(), Sorted({{1, 2, 3, 4}}));
  EXPECT_FALSE(db_.InTransaction());
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_NE(dialogs->Shown()[0].text.find("E_NO_NEST"), std::string::npos);
  EXPECT_NE(dialogs->Shown()[0].text.find(NestingKeptText()), std::string::npos);
  // Names the first refused row alone, the pair (10, 666) with distance 1 and level 1, even though
  // rows are sent in blocks. The self row of 666 would come later.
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
    // The inner scope ends this connection before the probe opens the same file.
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
  // The probe returns 1 if its rebuild ends and 2 for wrong arguments, so -1 tells that it was
  // killed.
  EXPECT_EQ(r.ExitCode, -1) << r.Out << r.Err;
  // It had written rows, in its transaction, before it died: all but those
  // of the block still being filled.
  ASSERT_EQ(r.Out.rfind("rows ", 0), 0u) << r.Out << r.Err;
  // Each pair of this wide tree is one row. The text after "rows " is the count the probe saw
  // inside its own transaction.
  EXPECT_GE(std::stoi(r.Out.substr(5)), static_cast<int>(1000 - kDefaultBlockRows)) << r.Out;

  // A new connection, opened after the death of the probe, sees what was committed and nothing of
  // the transaction left open.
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
  // old is already written in sorted order, so it needs no sorting here.
  EXPECT_EQ(rows, old);
}

}  // namespace
}  // namespace orgtree
