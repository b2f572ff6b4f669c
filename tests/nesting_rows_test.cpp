/*
 * Holds the rows NestingRows computes from a tree in memory against two references: a list written
 * by hand and the table BuildNesting fills from the same tree. Each case builds its tree through
 * the fixture's helpers, which select a parent and then add below it. Row sets are sorted before
 * comparing, except in the last test, which checks the order itself. A row reads (ancestor,
 * department, distance, level of the ancestor).
 */
#include "editor/core/nesting_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting.h"
#include "hierarchy/hierarchy.h"

namespace orgtree {

// gtest finds PrintTo by argument-dependent lookup, which does not search the unnamed namespace,
// so this stands outside it.
void PrintTo(const NestingRow& r, std::ostream* os) {
  *os << "(" << r.ParentId << ", " << r.NodeId << ", " << r.Distance << ", " << r.Level << ")";
}

namespace {

std::vector<NestingRow> Sorted(std::vector<NestingRow> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Trees built in memory; what NestingRows gives them is held against what
// BuildNesting writes for them into a real table.
class NestingRowsTest : public ::testing::Test {
 public:
  NestingRowsTest() {
    fresh_.Connect(db_);
    man_ = std::make_unique<tBDEMan>(db_);
  }

  TreeNode* Root() {
    // With nothing selected the new node becomes a top-level one.
    h_.TV.SetSelected(nullptr);
    TreeNode* root = h_.AddNode(NodeKind::Department, false, "R", "R", 0, 0);
    // With this image the node gets no rows, unlike a plain top-level department such as 50 in
    // DepartmentsOnTwoTopLevelNodes.
    h_.TV.SetImageIndex(root, NodeImage::Root);
    return root;
  }
  TreeNode* Add(TreeNode* parent, NodeKind kind, int id) {
    h_.TV.SetSelected(parent);
    const bool user = IsUserKind(kind);
    // A user's id goes in the fifth argument and any other id in the sixth; the unused one is 0.
    return h_.AddNode(kind, false, "n" + std::to_string(id), "", user ? id : 0, user ? 0 : id);
  }
  TreeNode* Dept(TreeNode* parent, int id) { return Add(parent, NodeKind::Department, id); }

  std::vector<NestingRow> Written() {
    BuildNesting(h_, *man_);
    EXPECT_TRUE(man_->LastError.empty()) << man_->LastError;
    Query q(db_);
    q.SetSQL("select HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL from HNESTEDNODES");
    q.Open();
    std::vector<NestingRow> rows;
    for (; !q.Eof(); q.Next()) {
      rows.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                      q.Fields(3).AsInteger()});
    }
    // The select has no order by, so the rows may arrive in any order.
    return Sorted(rows);
  }

  const Hierarchy& H() const { return h_; }

 private:
  testing::FreshDatabase fresh_;
  Database db_;
  std::unique_ptr<tBDEMan> man_;
  Hierarchy h_;
};

struct TreeCase {
  const char* name;
  void (*build)(NestingRowsTest&);
  std::vector<NestingRow> rows;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class NestingRowsCases : public NestingRowsTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(NestingRowsCases, AreTheRowsTheRebuildWrites) {
  GetParam().build(*this);
  // The hand-written list catches a mistake that the computation and the rebuild might share.
  const std::vector<NestingRow> computed = Sorted(NestingRows(H()));
  EXPECT_EQ(computed, Sorted(GetParam().rows));
  EXPECT_EQ(computed, Written());
}

const TreeCase kTrees[] = {
    {"Empty", [](NestingRowsTest&) {}, {}},
    {"WorkedExample",
     [](NestingRowsTest& t) {
       // 30 lies two steps below 10, which is at level 1, hence (10, 30, 2, 1). 40 hangs from a
       // group and gets only its self row.
       TreeNode* r = t.Root();
       TreeNode* b = t.Dept(t.Dept(r, 10), 20);
       t.Dept(b, 30);
       t.Add(b, NodeKind::User, 7);
       t.Dept(t.Add(r, NodeKind::VirtualGroup, 0), 40);
     },
     {{10, 20, 1, 1},
      {10, 30, 2, 1},
      {20, 30, 1, 2},
      {10, 10, 0, 1},
      {20, 20, 0, 2},
      {30, 30, 0, 3},
      {40, 40, 0, 2}}},
    // The copy reads the rows of the parent's id, not of the parent's node:
    // the second place of 10 hands 5 down to 30 as well.
    {"RepeatedIdHandsDownTheAncestorsOfItsOtherPlace",
     [](NestingRowsTest& t) {
       TreeNode* r = t.Root();
       t.Dept(t.Dept(r, 5), 10);
       t.Dept(t.Dept(r, 10), 30);
     },
     {{5, 10, 1, 1},
      {5, 30, 2, 1},
      {10, 30, 1, 1},
      {5, 5, 0, 1},
      {10, 10, 0, 2},
      {10, 10, 0, 1},
      {30, 30, 0, 2}}},
    // A department below one of its own id copies only the rows that were
    // there before the copy began.
    {"DepartmentBelowItsOwnId",
     [](NestingRowsTest& t) {
       // For 30 the rows of id 20 are copied with distance + 1: (10, 20, 1, 1), (10, 20, 2, 1) and
       // (20, 20, 1, 2) give distances 2, 3 and 2. The direct row (20, 30, 1, 3) joins them.
       TreeNode* twice = t.Dept(t.Dept(t.Dept(t.Root(), 10), 20), 20);
       t.Dept(twice, 30);
     },
     {{10, 20, 1, 1},
      {10, 20, 2, 1},
      {20, 20, 1, 2},
      {10, 30, 3, 1},
      {10, 30, 2, 1},
      {20, 30, 2, 2},
      {20, 30, 1, 3},
      {10, 10, 0, 1},
      {20, 20, 0, 2},
      {20, 20, 0, 3},
      {30, 30, 0, 4}}},
    {"DepartmentsOnTwoTopLevelNodes",
     [](NestingRowsTest& t) {
       t.Dept(t.Root(), 10);
       t.Dept(t.Dept(nullptr, 50), 51);
     },
     {{10, 10, 0, 1}, {50, 51, 1, 0}, {50, 50, 0, 0}, {51, 51, 0, 1}}},
    {"NothingBelowAUserIsLinked",
     [](NestingRowsTest& t) {
       TreeNode* user = t.Add(t.Dept(t.Root(), 10), NodeKind::User, 7);
       t.Dept(user, 20);
     },
     {{10, 10, 0, 1}, {20, 20, 0, 3}}},
};

INSTANTIATE_TEST_SUITE_P(Trees, NestingRowsCases, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(NestingRowsTest, PairsComeInTheOrderOfTheWalkAndSelfRowsLast) {
  TreeNode* a = Dept(Root(), 10);
  Dept(Dept(a, 20), 30);
  Dept(a, 21);
  // Compared unsorted: a department's copied rows come before its direct row, so (10, 30) precedes
  // (20, 30), and the branch below 20 ends before 21 starts.
  const std::vector<NestingRow> expected{{10, 20, 1, 1}, {10, 30, 2, 1}, {20, 30, 1, 2},
                                         {10, 21, 1, 1}, {10, 10, 0, 1}, {20, 20, 0, 2},
                                         {30, 30, 0, 3}, {21, 21, 0, 2}};
  EXPECT_EQ(NestingRows(H()), expected);
}

}  // namespace
}  // namespace orgtree
