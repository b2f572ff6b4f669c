/*
 * Gives CheckHierarchy tables with known contents and compares the kinds, severities and texts of
 * its findings. The first fixture writes rows by SQL: a sound base, a fault on top, then
 * HNESTEDNODES rebuilt from those rows, so that a fault in the rows does not also show up as a
 * disagreement between the two tables. The second fixture expects no finding from hierarchies that
 * SaveTree and FillDemo wrote. In both, the nesting is rebuilt after the last change to the rows,
 * unless the disagreement itself is what a test wants.
 */
#include "editor/core/hierarchy_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "data/db_man.h"
#include "data/query.h"
#include "editor/core/nesting.h"
#include "editor/core/tree_store.h"
#include "hierarchy/hierarchy.h"
#include "hierarchy/tree_keys.h"
#include "schema/schema.h"
#include "support/text.h"

namespace orgtree {
namespace {

using Kind = CheckFinding::Kind;
using testing::ExecSql;
using testing::FreshDatabase;
using testing::InsertDepartment;
using testing::InsertUser;
using testing::UserRow;

// Keeps order and repeats, so a comparison with an expected list also fails on an extra finding or
// on a different order.
std::vector<Kind> KindsOf(const std::vector<CheckFinding>& findings) {
  std::vector<Kind> kinds;
  for (const CheckFinding& f : findings) kinds.push_back(f.What);
  return kinds;
}

// The findings as readable lines for a failure message.
std::string Listing(const std::vector<CheckFinding>& findings) {
  std::string out;
  for (const CheckFinding& f : findings) out += Win1251ToUtf8(FindingLine(f)) + "\n";
  return out;
}

class HierarchyCheckTest : public ::testing::Test {
 protected:
  HierarchyCheckTest() { fresh_.Connect(db_); }

  // An empty key is stored as null. The depth is the key length less the three characters of the
  // usual root key, never below 0: "###" gives 0 and "###&#" gives 2.
  void AddRow(int id, const std::string& key, const std::string& type, const std::string& caption,
              int resId = 0, int destId = 0) {
    Query q(db_);
    q.SetSQL(
        "insert into igroup (ig_id, ig_key, ig_resid, ig_destid, ig_type, ig_coment, ig_depth) "
        "values (:id, :key, :res, :dest, :type, :txt, :depth)");
    q.ParamByName("id").SetInteger(id);
    if (key.empty())
      q.ParamByName("key").Clear();
    else
      q.ParamByName("key").SetString(key);
    q.ParamByName("res").SetInteger(resId);
    q.ParamByName("dest").SetInteger(destId);
    q.ParamByName("type").SetString(type);
    q.ParamByName("txt").SetString(caption);
    q.ParamByName("depth").SetInteger(std::max(0, static_cast<int>(key.size()) - 3));
    q.ExecSQL();
  }
  // State "T" is an active user and "F" an inactive one; group is the number of the user's own
  // department, 0 for none.
  void AddUser(int id, const std::string& name, int group, const char* state = "T") {
    InsertUser(db_, UserRow{id, name, group, state, false});
  }

  // A sound hierarchy written straight into the tables, below the root key
  // root: Sales (10) with Ann and Export (20) with Bob; Office (30) with
  // Cid; a virtual group holding Ann again and the inactive Dan.
  void FillBase(const std::string& root = std::string(kRootKey)) {
    // Remembered for AddChain, which has to build below the same root key.
    root_ = root;
    InsertDepartment(db_, 10, "Sales");
    InsertDepartment(db_, 20, "Export");
    InsertDepartment(db_, 30, "Office");
    AddUser(100, "Ann", 10);
    AddUser(101, "Bob", 20);
    AddUser(102, "Cid", 30);
    AddUser(103, "Dan", 30, "F");
    AddRow(1, root, "G", "Org");
    AddRow(2, root + "#", "G", "Sales", 0, 10);
    AddRow(3, root + "##", "R", "Ann", 100, 10);
    AddRow(4, root + "#&", "G", "Export", 0, 20);
    AddRow(5, root + "#&#", "R", "Bob", 101, 20);
    AddRow(6, root + "&", "G", "Office", 0, 30);
    AddRow(7, root + "&#", "R", "Cid", 102, 30);
    AddRow(8, root + "(", "V", "Group");
    AddRow(9, root + "(#", "R", "Ann", 100, 10);
    AddRow(10, root + "(&", "X", "Dan", 103, 30);
  }

  // A chain of virtual groups from a new child of the root down to the
  // given key length, rows numbered from firstId.
  void AddChain(std::size_t length, int firstId) {
    std::string key = root_ + ")";
    // With the root "###" the first key has 4 characters and each further row adds one, so a
    // length of 21 makes 18 rows, the last with a key of exactly 21 characters.
    for (int id = firstId; key.size() <= length; ++id, key += "#") AddRow(id, key, "V", "Link");
  }

  // HNESTEDNODES as the editor writes it: the rows loaded as the editor
  // loads them and the nesting rebuilt from that tree.
  void RebuildNesting() {
    // Goes through the same load statement, LoadTree and BuildNesting as the editor, so the
    // expected nesting is not written down a second time here. BuildNesting reports a failure in
    // LastError. A failed ASSERT_TRUE leaves this helper only; the calling test goes on.
    Hierarchy h;
    Query load(db_);
    load.SetSQL(std::string(kLoadTreeSql));
    load.Open();
    LoadTree(h.TV, load, h.Pool);
    tBDEMan man(db_);
    BuildNesting(h, man);
    ASSERT_TRUE(man.LastError.empty()) << man.LastError;
  }

  std::vector<CheckFinding> Check() { return CheckHierarchy(db_); }

  // Declared before db_, so that db_ is destroyed first and no connection is open when the
  // database goes.
  FreshDatabase fresh_;
  Database db_;
  std::string root_{kRootKey};
};

TEST_F(HierarchyCheckTest, SoundRowsGiveNothing) {
  FillBase();
  RebuildNesting();
  const std::vector<CheckFinding> findings = Check();
  EXPECT_TRUE(findings.empty()) << Listing(findings);
}

TEST_F(HierarchyCheckTest, AnEmptyHierarchyGivesNothing) {
  const std::vector<CheckFinding> findings = Check();
  EXPECT_TRUE(findings.empty()) << Listing(findings);
}

// One fault added to the sound rows, the nesting rebuilt as the editor
// would (unless the fault is in the nesting), and exactly that one found.
struct FaultCase {
  // Also becomes the last part of the test's name, so it has to be unique and made of letters,
  // digits or underscores.
  const char* name;
  Kind kind;
  // A plain function pointer, so the lambdas in the table cannot capture anything. It takes the
  // base fixture because the derived one is declared further down; Self casts back.
  void (*addFault)(HierarchyCheckTest&);
  std::vector<std::string> mentions;  // parts of the finding's text
  std::string root{kRootKey};
  // Runs after the nesting is rebuilt. A fault in HNESTEDNODES belongs here, as the rebuild would
  // otherwise repair it.
  void (*afterNesting)(HierarchyCheckTest&) = nullptr;
};

// Googletest finds this by argument-dependent lookup and prints the case by its name; without it
// the message would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The using declarations make protected helpers of the base public, since the lambdas in the table
// are no members and could not call them otherwise.
class HierarchyCheckFaults : public HierarchyCheckTest,
                             public ::testing::WithParamInterface<FaultCase> {
 public:
  using HierarchyCheckTest::AddChain;
  using HierarchyCheckTest::AddRow;
  using HierarchyCheckTest::AddUser;
  Database& Db() { return db_; }
};

TEST_P(HierarchyCheckFaults, FindExactlyTheFault) {
  const FaultCase& c = GetParam();
  FillBase(c.root);
  c.addFault(*this);
  RebuildNesting();
  if (c.afterNesting) c.afterNesting(*this);

  const std::vector<CheckFinding> findings = Check();
  // Must be an ASSERT: with an empty list, front() below would be undefined.
  ASSERT_EQ(KindsOf(findings), std::vector<Kind>{c.kind}) << Listing(findings);
  const CheckFinding& f = findings.front();
  // Relies on the order of the enum: the kinds from UserInTwoDepartments on are warnings, those
  // before it errors. A new kind has to be placed on the right side of that line.
  EXPECT_EQ(f.Severity, c.kind >= Kind::UserInTwoDepartments ? CheckFinding::Level::Warning
                                                             : CheckFinding::Level::Error);
  // Numbers in the table often carry spaces, as in " 7 ", so that they do not match inside a
  // longer number such as 17. The parts are plain ASCII and can be sought in the Windows-1251 text
  // without conversion.
  for (const std::string& part : c.mentions)
    EXPECT_NE(f.Text.find(part), std::string::npos) << part << " in " << Win1251ToUtf8(f.Text);
}

// The cast is valid only because FindExactlyTheFault passes itself, which is a
// HierarchyCheckFaults; a test of the base fixture must not call this.
HierarchyCheckFaults& Self(HierarchyCheckTest& t) { return static_cast<HierarchyCheckFaults&>(t); }

// Each row should break one rule and keep the others. That is why a new user row usually comes
// with a user in the matching department: without it, MissingUser or UserGroupMismatch would join
// the finding under test.
const FaultCase kFaults[] = {
    {"NullKey",
     Kind::NullKey,
     [](HierarchyCheckTest& t) { Self(t).AddRow(11, "", "V", "Lost"); },
     {"11", "Lost"}},
    {"DuplicateKey",
     Kind::DuplicateKey,
     [](HierarchyCheckTest& t) {
       Self(t).AddUser(104, "Eve", 30);
       // Row 7 of the base, Cid, already has this key. The text has to name both rows.
       Self(t).AddRow(11, "###&#", "R", "Eve", 104, 30);
     },
     {"###&#", "Cid", "Eve", " 7 ", " 11 "}},
    {"SecondRowWithTheRootKey",
     Kind::SecondTopLevel,
     [](HierarchyCheckTest& t) { Self(t).AddRow(11, "###", "V", "Other"); },
     {"11", "Other"}},
    {"KeyWithoutParentKey",
     Kind::SecondTopLevel,
     [](HierarchyCheckTest& t) { Self(t).AddRow(11, "A", "V", "Loose"); },
     {"11", "Loose"}},
    {"OrphanKey",
     Kind::OrphanKey,
     [](HierarchyCheckTest& t) {
       Self(t).AddUser(104, "Eve", 0);
       // No row has the key "###)", so the parent is missing. Eve has department 0, which gives
       // the check no second reason to complain.
       Self(t).AddRow(11, "###)#", "R", "Eve", 104);
     },
     {"###)#", "Eve", "###)"}},
    {"KeyTooLong",
     Kind::KeyTooLong,
     [](HierarchyCheckTest& t) {
       // The column is widened first, so that the database takes a key longer than the 20
       // characters allowed.
       ExecSql(Self(t).Db(),
               "alter table IGROUP alter IG_KEY type varchar(30) character set octets");
       // Ends in one key of 21 characters. That row is also 18 levels below the root, yet only
       // KeyTooLong is expected.
       Self(t).AddChain(kMaxKeyLength + 1, 11);
     },
     {"21"}},
    // A root key of one character leaves room in 20 characters for more than
    // 17 levels.
    {"TooDeep",
     Kind::TooDeep,
     [](HierarchyCheckTest& t) { Self(t).AddChain(kMaxLevel + 2, 11); },
     {"18", "17"},
     "!"},
    {"TooManyChildren",
     Kind::TooManyChildren,
     [](HierarchyCheckTest& t) {
       HierarchyCheckFaults& self = Self(t);
       self.AddRow(11, "###)", "V", "Crowd");
       std::string key = "###)\"";
       for (int i = 0; i < kMaxChildren; ++i) {
         // Advances before the insert, so the starting key itself is not stored. The loop fills
         // the 213 places that NextKey can give, with row numbers 12 to 224.
         key = NextKey(key);
         self.AddRow(12 + i, key, "V", "c");
       }
       // NextKey does not produce this last character, so the row collides with no key above and
       // makes child 214 without a DuplicateKey finding.
       self.AddRow(12 + kMaxChildren, "###)'", "V", "c");  // a skipped character, one too many
     },
     {"Crowd", "214", "213"}},
    {"MissingUser",
     Kind::MissingUser,
     [](HierarchyCheckTest& t) { Self(t).AddRow(11, "###&&", "R", "Ghost", 999, 30); },
     {"Ghost", "999"}},
    {"MissingDepartment",
     Kind::MissingDepartment,
     [](HierarchyCheckTest& t) { Self(t).AddRow(11, "###)", "G", "Closed", 0, 77); },
     {"Closed", "77"}},
    {"UnknownType",
     Kind::UnknownType,
     [](HierarchyCheckTest& t) { Self(t).AddRow(11, "###)", "Q", "Odd"); },
     {"Odd", "Q"}},
    {"NestingRowMissing",
     Kind::NestingMissing,
     [](HierarchyCheckTest&) {},
     {" 1 ", "(20, 20, 0, 2)"},
     "###",
     [](HierarchyCheckTest& t) {
       // Removes the row that pairs Export with itself; the finding has to quote its values and
       // give a count of 1.
       ExecSql(Self(t).Db(),
               "delete from HNESTEDNODES where HNN_NODEID = 20 and HNN_PARENTNODEID = 20");
     }},
    {"NestingRowUnexpected",
     Kind::NestingUnexpected,
     [](HierarchyCheckTest&) {},
     {" 2 ", "(1, 2, 3, 4)", "(10, 20, 1, 1)"},
     "###",
     [](HierarchyCheckTest& t) {
       // Two surplus rows make one finding with the count 2. The first names no department of the
       // base; the second joins two real ones, Sales and Export, so existing departments alone do
       // not make a row expected.
       ExecSql(Self(t).Db(), "insert into HNESTEDNODES values (1, 2, 3, 4)");
       ExecSql(Self(t).Db(), "insert into HNESTEDNODES values (10, 20, 1, 1)");
     }},
    // The same department placed a second time, with Ann under both places.
    {"UserInTwoDepartments",
     Kind::UserInTwoDepartments,
     [](HierarchyCheckTest& t) {
       // Ann belongs to department 10 and both places stand for department 10, so there is no
       // mismatch, only the second place.
       Self(t).AddRow(11, "###)", "G", "Sales again", 0, 10);
       Self(t).AddRow(12, "###)#", "R", "Ann", 100, 10);
     },
     {"100", " 3 ", " 12 ", "Sales again"}},
    {"InactiveUserOnAnActiveRow",
     Kind::InactiveUserRow,
     [](HierarchyCheckTest& t) {
       // Type "R" is the row of an active user. The base holds the inactive Dan under type "X",
       // which is sound, so the fault is the pairing of "F" with "R".
       Self(t).AddUser(104, "Eve", 30, "F");
       Self(t).AddRow(11, "###&&", "R", "Eve", 104, 30);
     },
     {"Eve", "104"}},
    {"UserBelowAnotherDepartment",
     Kind::UserGroupMismatch,
     [](HierarchyCheckTest& t) {
       // The user record says department 10, while the row lies below Office, department 30; the
       // text has to show both numbers.
       Self(t).AddUser(104, "Eve", 10);
       Self(t).AddRow(11, "###&&", "R", "Eve", 104, 30);
     },
     {"Eve", "104", " 10 ", " 30 ", "Office"}},
    // A restore of a junk file once emptied both tables, and the check was silent.
    {"EmptiedHierarchy",
     Kind::EmptyHierarchy,
     [](HierarchyCheckTest&) {},
     {"IGROUP", " 3"},
     std::string(kRootKey),
     [](HierarchyCheckTest& t) {
       // Both tables are emptied so that they still agree with each other; what remains is the
       // warning, while the three departments stay in their own table.
       ExecSql(Self(t).Db(), "delete from igroup");
       ExecSql(Self(t).Db(), "delete from hnestednodes");
     }},
};

INSTANTIATE_TEST_SUITE_P(Tables, HierarchyCheckFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// The two tables that do not agree because one of them is empty: an error
// either way, besides the warning of an empty hierarchy.
TEST_F(HierarchyCheckTest, OneTableEmptiedIsAnError) {
  struct Case {
    const char* emptied;
    // The order matters: the warning of the empty hierarchy comes before the error about the
    // nesting, which the check of the last finding below depends on.
    std::vector<Kind> kinds;
  } cases[] = {{"igroup", {Kind::EmptyHierarchy, Kind::NestingUnexpected}},
               {"hnestednodes", {Kind::NestingMissing}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emptied);
    FreshDatabase fresh;
    // The fixture's connection is moved to a database of this round, so the second case does not
    // start from the tables the first one damaged.
    db_.Disconnect();
    fresh.Connect(db_);
    FillBase();
    RebuildNesting();
    ExecSql(db_, std::string("delete from ") + c.emptied);
    const std::vector<CheckFinding> findings = Check();
    EXPECT_EQ(KindsOf(findings), c.kinds) << Listing(findings);
    EXPECT_EQ(findings.back().Severity, CheckFinding::Level::Error);
    db_.Disconnect();  // before its database goes
  }
  // Returns the connection to the fixture's own database, as the constructor left it.
  fresh_.Connect(db_);
}

TEST_F(HierarchyCheckTest, ManyFindingsOfOneKindEndWithACount) {
  FillBase();
  // Forty rows below the key "###)", which no row has.
  for (int i = 0; i < 40; ++i) AddRow(11 + i, "###)" + std::string(1, char('A' + i)), "V", "Stray");
  RebuildNesting();
  const std::vector<CheckFinding> findings = Check();
  // The 40 orphans give 25 findings of their own and one last finding that stands for the other
  // 15.
  ASSERT_EQ(findings.size(), 26u) << Listing(findings);
  for (const CheckFinding& f : findings) EXPECT_EQ(f.What, Kind::OrphanKey);
  EXPECT_NE(findings.back().Text.find(" 15 "), std::string::npos)
      << Win1251ToUtf8(findings.back().Text);
  EXPECT_EQ(findings.back().Count, 15);
  EXPECT_EQ(findings.front().Count, 1);
}

TEST_F(HierarchyCheckTest, VirtualPlacesDoNotCountAsDepartments) {
  FillBase();
  // Bob in the group too, and in a virtual group below Office.
  AddRow(11, "###()", "R", "Bob", 101, 20);
  // A virtual group below a real department. Bob belongs to Export, not to Office, but his direct
  // parent is virtual, so neither a mismatch nor a second department is expected.
  AddRow(12, "###&&", "V", "Office projects");
  AddRow(13, "###&&#", "R", "Bob", 101, 20);
  RebuildNesting();
  const std::vector<CheckFinding> findings = Check();
  EXPECT_TRUE(findings.empty()) << Listing(findings);
}

TEST_F(HierarchyCheckTest, ReadsInsideAnOpenTransactionAndChangesNothing) {
  FillBase();
  RebuildNesting();
  // Removes the self rows of the three departments before the transaction starts, so that the
  // check has something to find. They come back as one finding, not three.
  ExecSql(db_, "delete from HNESTEDNODES where HNN_DISTANCE = 0");
  db_.StartTransaction();
  const std::vector<CheckFinding> findings = Check();
  // The check has to work inside the caller's transaction and leave it open, neither committing
  // nor rolling it back.
  EXPECT_TRUE(db_.InTransaction());
  db_.Rollback();
  EXPECT_EQ(KindsOf(findings), std::vector<Kind>{Kind::NestingMissing}) << Listing(findings);
  Query q(db_);
  q.SetSQL(
      "select (select count(*) from IGROUP), (select count(*) from HNESTEDNODES) "
      "from rdb$database");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 10);
  EXPECT_EQ(q.Fields(1).AsInteger(), 1);  // the pair Sales-Export; the self rows stay deleted
}

TEST_F(HierarchyCheckTest, FindingLinesNameTheirSeverity) {
  const CheckFinding error{CheckFinding::Level::Error, Kind::NullKey, "x"};
  const CheckFinding warning{CheckFinding::Level::Warning, Kind::InactiveUserRow, "y"};
  // FindingLine returns Windows-1251, while this source file is UTF-8, so the expected text is
  // converted before the comparison.
  EXPECT_EQ(FindingLine(error), Utf8ToWin1251("Грешка: x"));
  EXPECT_EQ(FindingLine(warning), Utf8ToWin1251("Предупреждение: y"));
}

// ---- Hierarchies the editor and the demo generator write -------------------

class HierarchyCheckWrittenTest : public ::testing::Test {
 protected:
  HierarchyCheckWrittenTest() { fresh_.Connect(db_); }

  TreeNode* Add(NodeKind kind, TreeNode* parent, const std::string& caption, int resId,
                int destId) {
    // AddNode takes its place from the selected node, so the parent is selected first; null is
    // passed for the top node.
    h_.TV.SetSelected(parent);
    return h_.AddNode(kind, false, caption, caption, resId, destId);
  }

  // Takes the nesting from the tree in memory, so that tree has to match the rows in IGROUP when
  // this is called.
  void Rebuild(const Hierarchy& h) {
    tBDEMan man(db_);
    BuildNesting(h, man);
    ASSERT_TRUE(man.LastError.empty()) << man.LastError;
  }

  FreshDatabase fresh_;
  Database db_;
  Hierarchy h_;
  testing::ScopedScriptedDialogs dialogs_;
};

TEST_F(HierarchyCheckWrittenTest, SavedTreeWithItsNestingGivesNothing) {
  InsertDepartment(db_, 10, "Sales");
  InsertDepartment(db_, 20, "Export");
  InsertDepartment(db_, 30, "Office");
  InsertUser(db_, {100, "Ann", 10});
  InsertUser(db_, {101, "Bob", 20});
  InsertUser(db_, {102, "Cid", 30});
  InsertUser(db_, {103, "Dan", 30, "F"});
  // Eve has no department and is placed directly below the root, which must not count as a
  // mismatch.
  InsertUser(db_, {104, "Eve", 0});

  TreeNode* root = Add(NodeKind::Department, nullptr, "Org", 0, 0);
  h_.TV.SetImageIndex(root, NodeImage::Root);
  TreeNode* sales = Add(NodeKind::Department, root, "Sales", 0, 10);
  Add(NodeKind::User, sales, "Ann", 100, 10);
  TreeNode* exportDept = Add(NodeKind::Department, sales, "Export", 0, 20);
  Add(NodeKind::User, exportDept, "Bob", 101, 20);
  TreeNode* projects = Add(NodeKind::VirtualGroup, root, "Projects", 0, 0);
  // A real department below a virtual group, and further down Ann a second time: both are allowed
  // and must stay without a finding.
  TreeNode* office = Add(NodeKind::Department, projects, "Office", 0, 30);
  Add(NodeKind::User, office, "Cid", 102, 30);
  Add(NodeKind::User, projects, "Ann", 100, 10);
  Add(NodeKind::InactiveUser, projects, "Dan", 103, 30);
  Add(NodeKind::User, root, "Eve", 104, 0);

  Query wq(db_);
  // Anything but Written would leave the check with tables that do not hold this tree, so the test
  // stops here.
  ASSERT_EQ(SaveTree(h_.TV, h_.Pool, wq, db_), SaveResult::Written);
  Rebuild(h_);
  const std::vector<CheckFinding> findings = CheckHierarchy(db_);
  EXPECT_TRUE(findings.empty()) << Listing(findings);
}

TEST_F(HierarchyCheckWrittenTest, DemoOrganisationGivesNothing) {
  FillDemo(db_, DemoOptions{1500, 5});
  Query load(db_);
  load.SetSQL(std::string(kLoadTreeSql));
  load.Open();
  LoadTree(h_.TV, load, h_.Pool);
  // Guards against a passing test on a tree that was not filled; the 1500 asked for above has to
  // be exceeded by the node count.
  ASSERT_GT(h_.TV.Count(), 1500);
  Rebuild(h_);
  const std::vector<CheckFinding> findings = CheckHierarchy(db_);
  EXPECT_TRUE(findings.empty()) << Listing(findings);
}

}  // namespace
}  // namespace orgtree
