#include "editor/core/stored_nesting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"

namespace orgtree {

void PrintTo(const NestingRow& r, std::ostream* os) {
  *os << "(" << r.ParentId << ", " << r.NodeId << ", " << r.Distance << ", " << r.Level << ")";
}

namespace {

struct Row {
  const char* key;
  const char* type;
  int destId;
};

struct StoredCase {
  const char* name;
  std::vector<Row> rows;
  const char* afterwards = nullptr;  // a statement run on the rows, for what an insert cannot say
  // Keys of a damaged table's rows that the nesting does not read though
  // the load places them: a user or virtual group above no department whose
  // parent key no row has, and the users below it.
  std::vector<const char*> unread = {};
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

// Stored tables, sound and damaged: the rows computed from the three
// columns are the rows of the tree the load builds, in the same order.
class StoredNestingCases : public ::testing::TestWithParam<StoredCase> {
 protected:
  StoredNestingCases() {
    fresh_.Connect(db_);
    int id = 0;
    for (const Row& r : GetParam().rows)
      testing::InsertIgroupRow(db_,
                               {++id, r.key, 0, r.destId, r.type, "n" + std::to_string(id), 0});
    if (const char* sql = GetParam().afterwards) {
      Query q(db_);
      q.SetSQL(sql);
      q.ExecSQL();
    }
  }
  std::vector<NestingRow> OfLoadedTree() {
    for (const char* key : GetParam().unread) {
      Query q(db_);
      q.SetSQL("delete from IGROUP where IG_KEY = :key");
      q.ParamByName("key").SetString(key);
      q.ExecSQL();
      EXPECT_EQ(q.RowsAffected(), 1) << key;
    }
    Hierarchy h;
    Query q(db_);
    LoadStoredTree(h, q);
    return NestingRows(h);
  }

  testing::FreshDatabase fresh_;
  Database db_;
};

TEST_P(StoredNestingCases, AreTheRowsOfTheLoadedTree) {
  Query q(db_);
  const std::vector<NestingRow> stored = StoredNestingRows(q);
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(stored, OfLoadedTree());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, StoredNestingCases,
    ::testing::Values(
        StoredCase{"WorkedExample",
                   {{"###", "G", 0},
                    {"###A", "G", 10},
                    {"###AA", "G", 20},
                    {"###AAA", "G", 30},
                    {"###B", "V", 0},
                    {"###BA", "G", 40}}},
        // The copy takes whatever rows the parent's id holds by then.
        StoredCase{"DepartmentTwiceWithOtherAncestors",
                   {{"###", "V", 0},
                    {"###A", "G", 1},
                    {"###AA", "G", 2},
                    {"###AAA", "G", 3},
                    {"###B", "G", 4},
                    {"###BA", "G", 3},
                    {"###BAA", "G", 5}}},
        StoredCase{"DepartmentsBelowAGroupAndAUser",
                   {{"###", "G", 0},
                    {"###A", "V", 0},
                    {"###AA", "G", 1},
                    {"###AAA", "G", 2},
                    {"###B", "G", 3},
                    {"###BA", "R", 0},
                    {"###BAA", "G", 4},
                    {"###BB", "G", 5}}},
        // A missing parent makes a top of its own, and the rows after it
        // look for their parents only above it.
        StoredCase{"RowsWhoseParentIsMissing",
                   {{"###", "V", 0},
                    {"###A", "G", 1},
                    {"###AC", "G", 2},
                    {"###ACAA", "G", 3},
                    {"###ACAAA", "G", 4},
                    {"###B", "G", 5},
                    {"###BA", "G", 6}}},
        StoredCase{"RowsWithoutKeysOrTypesAndUnknownLetters",
                   {{"###", "V", 0},
                    {"###A", "", 1},
                    {"###AA", "Z", 2},
                    {"###AAA", "G", 3},
                    {"###AB", "G", 4},
                    {"", "G", 7},
                    {"#", "G", 8}},
                   "update igroup set ig_key = null, ig_type = null where ig_destid = 8"},
        // Users above a department are read, found key by key.
        StoredCase{"DepartmentsBelowUsersBelowAUser",
                   {{"###", "G", 0},
                    {"###A", "G", 1},
                    {"###AA", "R", 0},
                    {"###AAA", "X", 0},
                    {"###AAAA", "G", 2},
                    {"###AAAAA", "G", 3},
                    {"###AB", "R", 0},
                    {"###B", "G", 4},
                    {"###BA", "R", 0}}},
        // A user whose parent is missing is a top of its own to the load: the
        // rows after it no longer find the parents they had above it. Above
        // no department, such a row is not read, and they keep them.
        StoredCase{"AUserWhoseParentIsMissing",
                   {{"###", "G", 0},
                    {"###A", "G", 1},
                    {"###ABC", "R", 0},
                    {"###ABCD", "R", 0},
                    {"###AD", "G", 2},
                    {"###ADA", "G", 3},
                    {"###B", "G", 4},
                    {"###BAB", "V", 0},
                    {"###BB", "G", 5}},
                   nullptr,
                   {"###ABCD", "###ABC", "###BAB"}},
        // Above a department it is read, and cuts them off as the load does.
        StoredCase{"AUserWhoseParentIsMissingAboveADepartment",
                   {{"###", "G", 0},
                    {"###A", "G", 1},
                    {"###ABC", "R", 0},
                    {"###ABCD", "G", 2},
                    {"###AD", "G", 3},
                    {"###B", "G", 4},
                    {"###BA", "G", 5}}},
        // Bytes above 0x7f order after the key characters, as the engine
        // orders them: the group found above a department stands last.
        StoredCase{"KeysBeyondTheKeyAlphabet",
                   {{"###", "V", 0},
                    {"###A", "G", 1},
                    {"###AA", "G", 2},
                    {"###\xC0", "V", 0},
                    {"###\xC0"
                     "A",
                     "G", 3},
                    {"###\xC0"
                     "AA",
                     "G", 4},
                    {"###\xC0"
                     "B",
                     "R", 0}}},
        // The first keyed row is the root whatever its letter.
        StoredCase{"FirstKeyedRowAUser",
                   {{"", "R", 0},
                    {"###A", "R", 0},
                    {"###AA", "G", 1},
                    {"###AB", "V", 0},
                    {"###B", "G", 2}},
                   "update igroup set ig_key = null where ig_type = 'R' and ig_key = ''"},
        // A root above no department is read all the same: the department
        // after it is a top of its own, with its own row and its pair.
        StoredCase{"FirstKeyedRowAUserAboveNoDepartment",
                   {{"##!", "R", 0}, {"###", "G", 1}, {"###A", "G", 2}}},
        StoredCase{"OnlyRowsWithoutKeys", {{"", "G", 1}, {"", "G", 2}, {"##", "G", 3}}},
        StoredCase{"Empty", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The command-line rebuild writes those rows, and a table that holds the
// nesting already is replaced whole.
TEST(StoredNesting, RebuildWritesTheRowsOfTheStoredTree) {
  testing::FreshDatabase fresh;
  Database db;
  fresh.Connect(db);
  tBDEMan man(db);
  int id = 0;
  for (const Row& r :
       std::vector<Row>{{"###", "V", 0}, {"###A", "G", 10}, {"###AA", "G", 20}, {"###AB", "R", 0}})
    testing::InsertIgroupRow(db, {++id, r.key, 0, r.destId, r.type, "n", 0});
  Query q(db);
  ASSERT_TRUE(BuildStoredNesting(man, q));
  ASSERT_TRUE(BuildStoredNesting(man, q));
  q.SetSQL(
      "select HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL from HNESTEDNODES "
      "order by 1, 2, 3");
  q.Open();
  std::vector<NestingRow> rows;
  for (; !q.Eof(); q.Next())
    rows.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                    q.Fields(3).AsInteger()});
  EXPECT_EQ(rows, (std::vector<NestingRow>{{10, 10, 0, 1}, {10, 20, 1, 1}, {20, 20, 0, 2}}));
}

}  // namespace
}  // namespace orgtree
