#include "editor/core/bulk_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "editor/core/command_indexes.h"
#include "editor/core/missing_users.h"
#include "editor/core/tree_search.h"
#include "hierarchy/tree_keys.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::EditorSession;
using testing::Outline;
using testing::ScopedScriptedDialogs;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

const std::string kRootText = W("Национална агенция за административно обслужване");
const std::string kGroup = SInactiveUsers;

class BulkBuildTest : public ::testing::Test {
 protected:
  BulkBuildTest() : bulk_(s_.Parts()) {}

  TreeNode* Root() { return s_.H().TV.First(); }
  std::string Tree() { return Outline(Root()); }
  // A row of IGROUP as a save writes it for a user node.
  void StoredUserRow(int igId, int resId) {
    s_.Exec(
        "insert into igroup (ig_id, ig_key, ig_resid, ig_destid, ig_type, ig_coment, "
        "ig_depth) values (" +
        std::to_string(igId) + ", '####', " + std::to_string(resId) + ", 0, 'R', 'x', 2)");
  }
  // The first nodes of ids by both lookups agree (the index against the scan).
  void ExpectIndexAgrees(const CommandIndexes& index, std::initializer_list<int> ids) {
    for (int id : ids) {
      EXPECT_EQ(index.FindUserNode(id), s_.H().FindUserNode(id)) << "user " << id;
      EXPECT_EQ(index.FindDestNode(id), s_.H().FindDestNode(id)) << "department " << id;
    }
  }

  ScopedScriptedDialogs dialogs_;
  EditorSession s_;
  BulkBuild bulk_;
};

TEST_F(BulkBuildTest, NewHierarchyHoldsDepartmentsWithActiveUsersByName) {
  s_.AddDepartment(10, "A");
  s_.AddDepartment(11, "B");
  s_.AddDepartment(12, "C");
  s_.AddDepartment(13, "D", "F");
  s_.AddUser(1, "Petrova", 10);
  s_.AddUser(2, "Ivanov", 10);
  s_.AddUser(3, "Old", 11, "F");
  s_.AddUser(4, "Stoev", 12);
  s_.AddUser(5, "Hidden", 13);  // an active user of an inactive department
  TreeNode* old = s_.AddRoot("Old root");
  s_.Group(old, "Team");
  s_.H().FModified = false;

  const BulkOutcome out = bulk_.BuildHierarchyFromTables();

  EXPECT_EQ(Tree(), kRootText + "(A(Ivanov,Petrova),C(Stoev))");
  EXPECT_EQ(s_.H().TV.TopCount(), 1);
  EXPECT_EQ(Root()->ImageIndex(), NodeImage::Root);
  EXPECT_EQ(Root()->Data(), 0);
  const TreeNode* ivanov = Root()->Child(0)->Child(0);
  EXPECT_EQ(ivanov->ImageIndex(), NodeImage::User);
  EXPECT_EQ(s_.H().Info(ivanov).ResId, 2);
  EXPECT_EQ(s_.H().Info(ivanov).DestId, 10);
  EXPECT_EQ(s_.H().Info(Root()->Child(1)).DestId, 12);
  EXPECT_EQ(out.Added, 3);
  EXPECT_TRUE(out.LeftOut.empty());
  EXPECT_TRUE(s_.H().FModified);
  // The pool starts over: the root holds slot 0 and the nodes follow.
  EXPECT_EQ(s_.H().Pool.FNodeCount, 6);
}

// Guards against a department getting more children than a key can number:
// the save would refuse such a tree.
TEST_F(BulkBuildTest, DepartmentWithMoreUsersThanKeysPlacesWhatFitsAndReportsTheRest) {
  s_.AddDepartment(10, "Big");
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "U%03d", i);
    s_.AddUser(100 + i, name, 10);
  }
  struct Case {
    const char* what;
    bool newHierarchy;
  };
  for (const Case c : {Case{"new hierarchy", true}, Case{"automatic adding", false}}) {
    SCOPED_TRACE(c.what);
    s_.Lists().log.clear();
    if (!c.newHierarchy) {
      bulk_.CreateRoot();
      s_.Dept(Root(), 10, "Big");
    }
    const std::size_t shownBefore = dialogs_->Shown().size();
    const BulkOutcome out =
        c.newHierarchy ? bulk_.BuildHierarchyFromTables() : bulk_.AddMissingActiveUsers();
    EXPECT_EQ(dialogs_->Shown().size(), shownBefore) << "the caller tells who was left out";
    dialogs_->ExpectConfirm(false);  // over 20: the message offers the whole list as a file
    TellLeftOut(s_.Lists(), out);
    ASSERT_EQ(Root()->Count(), 1);
    EXPECT_EQ(Root()->Child(0)->Count(), kMaxChildren);
    EXPECT_FALSE(FindKeyLimitBreach(s_.H().TV));
    ASSERT_EQ(out.LeftOut.size(), 300u - kMaxChildren);
    EXPECT_EQ(out.Added, kMaxChildren);
    EXPECT_EQ(out.LeftOut.front().Name, "U213");  // the last ones by name, or by id
    EXPECT_EQ(out.LeftOut.front().Reason, SNoMoreNodes + " (\"Big\")");
    // One message names the count; the log names every one.
    const std::string shown = dialogs_->Texts().back();
    EXPECT_NE(shown.find(std::to_string(300 - kMaxChildren)), std::string::npos);
    EXPECT_NE(shown.find(out.LeftOut.front().Name), std::string::npos);
    EXPECT_EQ(s_.Lists().log.size(), 1 + out.LeftOut.size());
    // The missing-users page lists them.
    EXPECT_EQ(FindMissingUsers(s_.Db(), s_.H().TV).Active.size(), out.LeftOut.size());
  }
}

// Fault guarded: a long list of left-out users only in a log nobody can
// keep, or in a message box taller than the screen.
TEST_F(BulkBuildTest, OverTwentyLeftOutTheMessageKeepsTwentyAndOffersTheWholeListAsAFile) {
  BulkOutcome out;
  for (int i = 0; i < 25; ++i)
    out.LeftOut.push_back({100 + i, W("Потребител ") + std::to_string(i), SNoMoreNodes});
  const testing::TempDir dir;
  const std::string file = dir.File("left-out.txt");
  dialogs_->ExpectConfirm(true);
  dialogs_->ExpectSaveFile(file);
  TellLeftOut(s_.Lists(), out);
  const std::vector<std::string> lines = LeftOutLines(out);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(s_.Lists().log, lines);
  const std::string shown = dialogs_->Texts().front();
  EXPECT_NE(shown.find(lines[20]), std::string::npos);
  EXPECT_EQ(shown.find(lines[21]), std::string::npos);
  EXPECT_NE(shown.find(Tr("... и още") + " 5"), std::string::npos);
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  EXPECT_EQ(ReadWholeFile(file), expected);
  // Twenty or fewer: the message alone.
  out.LeftOut.resize(20);
  dialogs_->ExpectMessage();
  TellLeftOut(s_.Lists(), out);
  EXPECT_EQ(dialogs_->Pending(), 0u);
}

// Fault guarded: a missing system text 2 giving the new tree an empty root
// caption, after the tree had been emptied.
TEST_F(BulkBuildTest, AnUnreadableRootCaptionIsAnErrorAndKeepsTheTree) {
  s_.AddDepartment(10, "Sales");
  s_.AddUser(1, "Ann", 10);
  TreeNode* root = s_.AddRoot("Org");
  s_.Dept(root, 10, "Sales");
  for (const char* change : {"update system_strings set sys_str = null where sys_id = 2",
                             "delete from system_strings where sys_id = 2"}) {
    SCOPED_TRACE(change);
    s_.Exec(change);
    dialogs_->ExpectMessage();
    dialogs_->ExpectMessage();
    EXPECT_EQ(bulk_.CreateRoot(), nullptr);
    const BulkOutcome out = bulk_.BuildHierarchyFromTables();
    EXPECT_TRUE(out.Failed);
    EXPECT_EQ(out.Added, 0);
    EXPECT_EQ(Tree(), "Org(Sales)");
    EXPECT_NE(dialogs_->Texts().back().find(Tr("Името на корена")), std::string::npos);
  }
}

// Guards against the root getting more departments than a key can number.
TEST_F(BulkBuildTest, NewHierarchyLeavesOutDepartmentsBeyondTheRootsKeys) {
  const int departments = kMaxChildren + 2;
  for (int d = 1; d <= departments; ++d) {
    char name[16];
    std::snprintf(name, sizeof name, "D%03d", d);
    s_.AddDepartment(d, name);
    s_.AddUser(1000 + d, std::string("U") + name, d);
  }
  const BulkOutcome out = bulk_.BuildHierarchyFromTables();
  dialogs_->ExpectMessage();  // two lines: no offer of a file
  TellLeftOut(s_.Lists(), out);
  EXPECT_EQ(Root()->Count(), kMaxChildren);
  EXPECT_FALSE(FindKeyLimitBreach(s_.H().TV));
  ASSERT_EQ(out.LeftOut.size(), 2u);
  EXPECT_EQ(out.LeftOut[0].ResId, 1000 + kMaxChildren + 1);
  EXPECT_EQ(out.LeftOut[1].Reason, SNoMoreNodes + " (\"" + kRootText + "\")");
}

TEST_F(BulkBuildTest, AutomaticAddingMakesAMissingDepartmentOnceWithTheChiefFirst) {
  s_.AddDepartment(10, "Known");
  s_.AddDepartment(20, "New");
  s_.AddUser(1, "Placed", 10);
  s_.AddUser(2, "Second", 10);
  testing::InsertUser(s_.Db(), {3, "Zed", 20, "T", false});
  testing::InsertUser(s_.Db(), {4, "Amy", 20, "T", false});
  testing::InsertUser(s_.Db(), {5, "Chief", 20, "T", true});
  TreeNode* root = s_.AddRoot("Org");
  TreeNode* known = s_.Dept(root, 10, "Known");
  s_.User(known, 1, "Placed", 10);
  s_.Group(root, "Team");
  StoredUserRow(1, 1);

  const BulkOutcome out = bulk_.AddMissingActiveUsers();

  EXPECT_EQ(Tree(), "Org(Known(Placed,Second),Team,New(Chief,Zed,Amy))");
  EXPECT_EQ(out.Added, 4);
  EXPECT_EQ(root->Child(2)->ImageIndex(), NodeImage::Department);
  EXPECT_EQ(s_.H().Info(root->Child(2)).DestId, 20);
}

// Guards against the stored rows and the tree in the window being taken for
// each other: the statement excludes users with a stored row, the tree check
// those placed since the last save.
TEST_F(BulkBuildTest, AutomaticAddingSkipsUsersStoredOrPlacedSinceTheSave) {
  s_.AddDepartment(10, "Dept");
  s_.AddUser(1, "DeletedUnsaved", 10);
  s_.AddUser(2, "AddedUnsaved", 10);
  s_.AddUser(3, "Missing", 10);
  StoredUserRow(1, 1);
  TreeNode* root = s_.AddRoot("Org");
  TreeNode* group = s_.Group(root, "Team");
  s_.User(group, 2, "AddedUnsaved", 10, "X");

  bulk_.AddMissingActiveUsers();
  EXPECT_EQ(Tree(), "Org(Team(AddedUnsaved),Dept(Missing))");
  s_.H().FModified = false;
  EXPECT_EQ(bulk_.AddMissingActiveUsers().Added, 0);
  EXPECT_EQ(Tree(), "Org(Team(AddedUnsaved),Dept(Missing))") << "added twice";
  EXPECT_FALSE(s_.H().FModified);
}

class InactiveUsersTest : public BulkBuildTest {
 protected:
  // Org(Team(A), A(Active, Moved)); inactive users: Moved (in the tree),
  // Loose (department 10, not in the tree), Orphan (department 99).
  void BuildOrg() {
    s_.AddDepartment(10, "A");
    s_.AddUser(1, "Active", 10);
    s_.AddUser(2, "Moved", 10, "F");
    s_.AddUser(3, "Loose", 10, "F");
    s_.AddUser(4, "Orphan", 99, "F");
    TreeNode* root = s_.AddRoot("Org");
    s_.Dept(s_.Group(root, "Team"), 10, "A");
    TreeNode* a = s_.Dept(root, 10, "A");
    s_.User(a, 1, "Active", 10);
    s_.User(a, 2, "Moved", 10);
    s_.Lists().Open();
  }
};

TEST_F(InactiveUsersTest, DefaultOptionsGatherThemInTheGroupAndASecondRunChangesNothing) {
  BuildOrg();
  bulk_.AddInactiveUsers();
  const std::string once = Tree();
  EXPECT_EQ(once, "Org(Team(A),A(Active)," + kGroup + "(Moved,Loose,Orphan))");
  const TreeNode* group = Root()->Child(2);
  EXPECT_EQ(group->ImageIndex(), NodeImage::VirtualGroup);
  for (int i = 0; i < group->Count(); ++i)
    EXPECT_EQ(group->Child(i)->ImageIndex(), NodeImage::InactiveUser);
  EXPECT_EQ(s_.UserState(2), "F");

  s_.H().FModified = false;
  const BulkOutcome again = bulk_.AddInactiveUsers();
  EXPECT_EQ(Tree(), once);
  EXPECT_EQ(again.Added, 0);
  EXPECT_FALSE(s_.H().FModified);
}

TEST_F(InactiveUsersTest, IntoDepartmentsUsesTheFirstDepartmentNodeAndLeavesPlacedOnes) {
  BuildOrg();
  s_.Lists().options.InDest = true;
  s_.Lists().options.InspecDest = false;
  s_.Lists().options.RemDest = false;
  bulk_.AddInactiveUsers();
  EXPECT_EQ(Tree(), "Org(Team(A(Loose)),A(Active,Moved)," + kGroup + "(Orphan))");
}

// Guards against a removal reaching every place of a user at once: only the
// first place in tree order goes, the next run reaches the next one.
class PlacedTwiceTest : public InactiveUsersTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlacedTwiceTest, LosesOnlyTheFirstPlacePerRun) {
  const bool deleting = GetParam();
  BuildOrg();
  s_.User(Root()->Child(0)->Child(0), 2, "Moved", 10);  // also in Team/A, first in order
  auto run = [&] { deleting ? bulk_.DeleteInactiveUsers() : bulk_.AddInactiveUsers(); };
  const std::string g = deleting ? std::string() : "," + kGroup;
  run();
  EXPECT_EQ(Tree(), "Org(Team(A),A(Active,Moved)" + g + (deleting ? ")" : "(Moved,Loose,Orphan))"));
  run();
  EXPECT_EQ(Tree(), "Org(Team(A),A(Active)" + g + (deleting ? ")" : "(Moved,Loose,Orphan,Moved))"));
}
INSTANTIATE_TEST_SUITE_P(DeleteOrMove, PlacedTwiceTest, ::testing::Bool());

// Guards against the user list being reloaded once per removed user: with
// many inactive users in the tree each reload reads the whole list again.
TEST_P(PlacedTwiceTest, TheUserListIsReloadedOnceAfterTheRemovals) {
  BuildOrg();
  s_.User(Root()->Child(0)->Child(0), 3, "Loose", 10);
  s_.User(Root()->Child(0)->Child(0), 4, "Orphan", 99);
  s_.Lists().usersReopened = 0;
  const BulkOutcome out = GetParam() ? bulk_.DeleteInactiveUsers() : bulk_.AddInactiveUsers();
  EXPECT_EQ(out.Removed, 3);
  EXPECT_EQ(s_.Lists().usersReopened, 1);
  EXPECT_EQ(s_.UserState(3), "F");  // each removal ran its statement
}

TEST_F(InactiveUsersTest, ARenamedGroupLeadsToASecondOne) {
  BuildOrg();
  bulk_.AddInactiveUsers();
  TreeNode* group = Root()->Child(2);
  s_.H().TV.SetText(group, "Former");
  s_.AddUser(5, "Late", 10, "F");
  bulk_.AddInactiveUsers();
  // The former group's users are no longer in the group: they move too.
  EXPECT_EQ(Tree(), "Org(Team(A),A(Active),Former," + kGroup + "(Moved,Loose,Orphan,Late))");
}

// The group is named in the window's language; a group a window in the other
// language made is the same group, not a reason for a second one.
TEST_F(InactiveUsersTest, GroupNamedInTheOtherLanguageIsTheSameGroup) {
  BuildOrg();
  bulk_.AddInactiveUsers();  // Bulgarian: the C locale has no catalogue
  setenv("LANGUAGE", "en", 1);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  InitCatalogue();
  s_.AddUser(5, "Late", 10, "F");
  bulk_.AddInactiveUsers();
  const std::string english = Tree();
  TreeNode* group = Root()->Child(2);
  s_.H().TV.SetText(group, "Former");
  s_.AddUser(6, "Later", 10, "F");
  bulk_.AddInactiveUsers();
  const std::string renamed = Tree();
  unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C");
  InitCatalogue();
  EXPECT_EQ(english,
            "Org(Team(A),A(Active)," + W("Неактивни потребители") + "(Moved,Loose,Orphan,Late))");
  EXPECT_EQ(renamed, "Org(Team(A),A(Active),Former,Inactive users(Moved,Loose,Orphan,Late,Later))");
}

// Guards against an index that answers with the node added first instead of
// the first in tree order, or keeps a removed node.
TEST_F(BulkBuildTest, IndexesAgreeWithTheScansWhileTheTreeChanges) {
  TreeNode* root = s_.AddRoot("Org");
  TreeNode* team = s_.Group(root, "Team");
  s_.Dept(root, 10, "A");
  s_.User(root->Child(1), 1, "U", 10);
  CommandIndexes index(s_.H());
  ExpectIndexAgrees(index, {1, 10});
  s_.Select(team);  // a second department 10 and user 1, earlier in the order
  TreeNode* early = s_.H().AddNode(NodeKind::Department, false, "A", "A", 0, 10);
  index.Added(early);
  s_.Select(early);
  TreeNode* chief = s_.H().AddUserNodeFirst(false, "U", "A", 1, 10);
  index.Added(chief);
  ExpectIndexAgrees(index, {1, 10});
  EXPECT_EQ(index.FindDestNode(10), early);
  index.Removing(team);
  s_.H().TV.Delete(team);
  ExpectIndexAgrees(index, {1, 10});
  EXPECT_EQ(index.FindUserNode(1), root->Child(0)->Child(0));
}

TEST(PreOrder, AncestorsAndEarlierBranchesComeFirst) {
  Tree tv;
  TreeNode* a = tv.AddChild(nullptr, "a");
  TreeNode* a1 = tv.AddChild(a, "a1");
  TreeNode* a11 = tv.AddChild(a1, "a11");
  TreeNode* a2 = tv.AddChild(a, "a2");
  TreeNode* b = tv.AddChild(nullptr, "b");
  const std::vector<TreeNode*> order{a, a1, a11, a2, b};
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t j = 0; j < order.size(); ++j)
      EXPECT_EQ(PrecedesInPreOrder(order[i], order[j]), i < j) << i << " " << j;
}

class MissingUsersTest : public BulkBuildTest {};

TEST_F(MissingUsersTest, PresenceIgnoresOnlyTheCaseOfLatinLetters) {
  s_.AddDepartment(10, "Dept");
  struct Case {
    const char* user;     // RES_TXT (UTF-8)
    const char* caption;  // a node's caption (UTF-8); empty: none
    const char* state;
    bool missing;
  };
  const std::vector<Case> cases{
      {"IVAN PETROV", "Ivan Petrov", "T", false},  // Latin letters in another case
      {"ИВАН", "Иван", "T", true},                 // Cyrillic letters in another case
      {"Ivan ", "Ivan", "T", true},                // another length
      {"Stoev", "Stoev", "F", false},              // a department captioned like the user
      {"Ёлка", "ёлка", "F", true},
      {"Alone", "", "T", true},
      {"Gone", "", "X", true},
  };
  TreeNode* root = s_.AddRoot("Org");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    s_.AddUser(static_cast<int>(i) + 1, W(cases[i].user), 10, cases[i].state);
    if (*cases[i].caption == 0) continue;
    const std::string caption = W(cases[i].caption);
    if (i == 3)
      s_.Dept(root, 10, caption);
    else
      s_.User(root, 100 + static_cast<int>(i), caption);  // RES_ID plays no part
  }
  int total = -1;
  int steps = 0;
  const MissingUsers m =
      FindMissingUsers(s_.Db(), s_.H().TV, {[&](int n) { total = n; }, [&] { ++steps; }});
  std::vector<MissingUser> active;
  std::vector<MissingUser> inactive;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].missing) continue;
    auto& list = std::string(cases[i].state) == "T" ? active : inactive;
    list.push_back({static_cast<int>(i) + 1, W(cases[i].user)});
  }
  auto byName = [](const MissingUser& a, const MissingUser& b) { return a.Name < b.Name; };
  std::sort(active.begin(), active.end(), byName);
  std::sort(inactive.begin(), inactive.end(), byName);
  EXPECT_EQ(m.Active, active);
  EXPECT_EQ(m.Inactive, inactive);
  EXPECT_EQ(total, static_cast<int>(cases.size()));
  EXPECT_EQ(steps, total);
}

class TreeSearchTest : public BulkBuildTest {
 public:
  void SetUp() override {
    root_ = s_.AddRoot("Org");
    sales_ = s_.Dept(root_, 10, W("Продажби-Север"));
    store_ = s_.Dept(root_, 11, W("Склад"));
    north_ = s_.User(sales_, 1, W("Иван от север"));
  }
  TreeNode* root_ = nullptr;
  TreeNode* sales_ = nullptr;
  TreeNode* store_ = nullptr;
  TreeNode* north_ = nullptr;
};

TEST_F(TreeSearchTest, WalksTheMatchesInOrderAndWrapsOnce) {
  struct Case {
    const char* what;
    TreeNode* TreeSearchTest::*selected;
    const char* text;
    TreeNode* TreeSearchTest::*found;  // null: not found
  };
  const std::vector<Case> cases{
      {"from the node after the selection", &TreeSearchTest::root_, "север",
       &TreeSearchTest::sales_},
      {"the next match", &TreeSearchTest::sales_, "СЕВЕР", &TreeSearchTest::north_},
      {"wrap-around from the last node", &TreeSearchTest::store_, "север", &TreeSearchTest::sales_},
      {"the only match is selected again", &TreeSearchTest::store_, "с к-л.а/д",
       &TreeSearchTest::store_},
      {"no selection: once from the first", nullptr, "склад", &TreeSearchTest::store_},
      {"no selection and no match", nullptr, "юг", nullptr},
      {"a match nowhere keeps the selection", &TreeSearchTest::sales_, "юг", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeNode* selected = c.selected ? this->*c.selected : nullptr;
    s_.Select(selected);
    const SearchResult r = SearchTree(s_.H().TV, W(c.text));
    EXPECT_TRUE(r.Ran);
    TreeNode* expected = c.found ? this->*c.found : nullptr;
    EXPECT_EQ(r.Found, expected);
    EXPECT_EQ(s_.H().TV.Selected(), expected ? expected : selected);
    EXPECT_EQ(r.Status(), "\"" + ClearStr(W(c.text)) + "\" " + (expected ? SFound : SNotFound));
  }
}

// Fault guarded: offers made from the first letter only, or cut at the limit
// without saying how many more match.
TEST_F(TreeSearchTest, OffersAreTheFirstMatchesInTreeOrderAndCountTheRest) {
  const SearchOffers all = OffersFor(s_.H().TV, W("с"), 10);
  EXPECT_EQ(all.Shown, (std::vector<TreeNode*>{sales_, north_, store_}));
  EXPECT_EQ(all.More, 0u);
  const SearchOffers cut = OffersFor(s_.H().TV, W("С-"), 2);
  EXPECT_EQ(cut.Shown, MatchingNodes(s_.H().TV, W("с"), 2));
  EXPECT_EQ(cut.More, 1u);
  EXPECT_TRUE(OffersFor(s_.H().TV, " .", 10).Shown.empty());
}

// Fault guarded: the search's own folding disagreeing with ClearStr for some
// byte (every byte, inside and around a needle).
TEST(CaptionMatch, AgreesWithClearStrForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string around = "x" + std::string(1, static_cast<char>(b)) + W("ёЯ");
    for (const std::string& needle : {std::string(1, static_cast<char>(b)), W("ёя"), W("xя")}) {
      CaptionMatch match(needle);
      const std::string folded = ClearStr(needle);
      const bool expected = !folded.empty() && ClearStr(around).find(folded) != std::string::npos;
      EXPECT_EQ(match(around), expected) << b << " " << needle;
    }
  }
}

TEST_F(TreeSearchTest, ATextOfDroppedCharactersDoesNothing) {
  s_.Select(sales_);
  const SearchResult r = SearchTree(s_.H().TV, " - ,. ");
  EXPECT_FALSE(r.Ran);
  EXPECT_EQ(r.Found, nullptr);
  EXPECT_EQ(s_.H().TV.Selected(), sales_);
}

}  // namespace
}  // namespace orgtree
