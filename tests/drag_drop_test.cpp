/*
 * Drives the drag-and-drop operations of the organisation editor against a session that holds both
 * a tree of nodes and the department and user tables. A test selects a node, or makes a row of a
 * list current, then calls one operation and compares the outline of the tree, the selection, the
 * modified flag, the node's record and the user's group in the table. Tree and table are checked
 * separately because a drop can change one and leave the other alone. Options decide whether a
 * user's group is written and whether a dropped node goes before its target or into it. The
 * fixture builds the same small tree for each test, and the parameterised suite adds a node of
 * unknown kind to it.
 */
#include "editor/core/drag_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/child_limits.h"
#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "hierarchy/tree_keys.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::ChildLimitCases;
using testing::EditorSession;
using testing::ExpectChildLimitsKept;
using testing::Outline;
using testing::ScopedScriptedDialogs;

// The literals here are UTF-8 and the program's own texts are Windows-1251, so an expected text
// with Cyrillic letters must pass through this before it is compared.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// Rows go into the tables first, then nodes that refer to them by number, then the lists are
// opened. A row added later needs another Open, as the test of full-length names does.
class DragDropTest : public ::testing::Test {
 protected:
  DragDropTest() : dd_(s_.Parts()) {
    s_.AddDepartment(10, "Sales");
    s_.AddDepartment(11, "North");
    s_.AddDepartment(12, "Books");
    for (int id : {1, 2, 4}) s_.AddUser(id, "U" + std::to_string(id), 10);
    s_.AddUser(3, "U3", 11);
    s_.AddUser(5, "U5", 12);
    s_.AddUser(6, "U6", 12);
    // User 7 has a row but no department and no node, so a test can place this user without
    // removing a node elsewhere.
    s_.AddUser(7, "U7", 0);
    // Org(Sales(U1,U2,North(U3),U4),Books(U5),Team(U6)); U4 is an inactive user node.
    root_ = s_.AddRoot("Org");
    sales_ = s_.Dept(root_, 10, "Sales");
    u1_ = s_.User(sales_, 1, "U1", 10);
    s_.User(sales_, 2, "U2", 10);
    north_ = s_.Dept(sales_, 11, "North");
    u3_ = s_.User(north_, 3, "U3", 11);
    // Only the node carries the inactive mark; the row of user 4 is added like the others. This
    // lets a test tell a rule about the node from one about the table.
    u4_ = s_.User(sales_, 4, "U4", 10, "X");
    books_ = s_.Dept(root_, 12, "Books");
    u5_ = s_.User(books_, 5, "U5", 12);
    team_ = s_.Group(root_, "Team");
    s_.User(team_, 6, "U6", 12);
    s_.Lists().Open();
    // Cleared last, so that a flag found set later comes from the operation under test and not
    // from building the tree.
    s_.H().FModified = false;
  }

  // Looks a node up by caption, so the captions used with it must be unique in the tree.
  TreeNode* Node(const std::string& caption) { return FindNodeByText(s_.H().TV, caption); }
  std::string Tree() { return Outline(root_); }

  // The outline before any operation; tests compare with it to show that nothing moved. A node's
  // children stand in parentheses, and a node without children has none.
  static constexpr const char* kOrg = "Org(Sales(U1,U2,North(U3),U4),Books(U5),Team(U6))";

  // Must stay declared before dd_: members are constructed in this order, and dd_ is built from
  // the session's parts.
  EditorSession s_;
  DragDrop dd_;
  TreeNode *root_, *sales_, *north_, *books_, *team_, *u1_, *u3_, *u4_, *u5_;
};

// ---- the department list ---------------------------------------------------

TEST_F(DragDropTest, DepartmentFromTheListBecomesTheSelectedLastChild) {
  ScopedScriptedDialogs dialogs;
  ASSERT_TRUE(s_.Lists().LocateDest(12));
  s_.Select(u3_);  // a user: its parent takes the department
  dd_.AddCurrentDepartment();
  TreeNode* added = s_.H().TV.Selected();
  EXPECT_EQ(added->Parent(), north_);
  EXPECT_EQ(added->Index(), 1);
  EXPECT_EQ(added->ImageIndex(), NodeImage::Department);
  EXPECT_EQ(s_.H().Info(added).DestId, 12);
  EXPECT_EQ(s_.H().Info(added).DestName, "Books");
  EXPECT_TRUE(s_.H().FModified);
  // The first call left the new Books node selected, so this one adds inside it, not beside it.
  dd_.AddCurrentDepartment();  // a department may stand more than once
  EXPECT_EQ(Outline(north_), "North(U3,Books(Books))");
}

TEST_F(DragDropTest, DepartmentFromTheListKeepsTheLimits) {
  ExpectChildLimitsKept(s_, ChildLimitCases(s_, root_, kMaxDestParentLevel),
                        [this] { dd_.AddCurrentDepartment(); });
  // With nothing selected there is no node to take the department, so the count of nodes must not
  // change.
  s_.Select(nullptr);
  const int count = s_.H().TV.Count();
  dd_.AddCurrentDepartment();
  EXPECT_EQ(s_.H().TV.Count(), count);
}

// The current department starts at 10 and moves to 11 only when both conditions hold: the drag
// comes from the tree and the selected node is a department. The two earlier drops each break one
// of them. The tree is only read.
TEST_F(DragDropTest, DepartmentNodeDroppedOnTheListIsLocatedThere) {
  ScopedScriptedDialogs dialogs;
  ASSERT_TRUE(s_.Lists().LocateDest(10));
  s_.Select(u1_);
  dd_.DropOnDepartmentList(DragSource::Tree);  // not a department
  EXPECT_EQ(s_.Lists().CurrentDest(), 10);
  s_.Select(north_);
  dd_.DropOnDepartmentList(DragSource::UserList);
  EXPECT_EQ(s_.Lists().CurrentDest(), 10);
  dd_.DropOnDepartmentList(DragSource::Tree);
  EXPECT_EQ(s_.Lists().CurrentDest(), 11);
  EXPECT_EQ(Tree(), kOrg);
  EXPECT_FALSE(s_.H().FModified);

  EXPECT_TRUE(DepartmentListAcceptsDrag(DragSource::Tree));
  EXPECT_FALSE(DepartmentListAcceptsDrag(DragSource::UserList));
  EXPECT_FALSE(DepartmentListAcceptsDrag(DragSource::Other));
  EXPECT_TRUE(TreeAcceptsDrag(DragSource::Other));
}

// ---- placing a user --------------------------------------------------------

TEST_F(DragDropTest, PlacedUserLeavesOtherPlacesAndTakesTheDepartment) {
  ScopedScriptedDialogs dialogs;
  s_.User(team_, 1, "U1", 10);  // under a virtual group: removed too
  s_.Select(books_);
  // Both nodes of U1, under Sales and under Team, go away and one new node is appended to Books.
  // The group in the table becomes 12 and the user list is reopened once.
  dd_.PlaceUser(1, "U1");
  EXPECT_EQ(Tree(), "Org(Sales(U2,North(U3),U4),Books(U5,U1),Team(U6))");
  EXPECT_EQ(s_.H().TV.Selected(), books_);  // the target stays selected
  TreeNode* placed = books_->Child(1);
  EXPECT_EQ(placed->ImageIndex(), NodeImage::User);
  EXPECT_EQ(s_.H().Info(placed).ResId, 1);
  // The record mixes old and new: the department name is still that of group 10, while the number
  // is already 12.
  EXPECT_EQ(s_.H().Info(placed).DestName, "Sales");  // read before the move
  EXPECT_EQ(s_.H().Info(placed).DestId, 12);
  EXPECT_EQ(s_.UserGroup(1), 12);
  EXPECT_EQ(s_.Lists().log, (std::vector<std::string>{"U1" + W(" се мести в ") + "Books"}));
  EXPECT_EQ(s_.Lists().usersReopened, 1);
  EXPECT_TRUE(s_.H().FModified);
}

// A refused move of the user's department used to pass in silence while the
// node took the new department all the same.
TEST_F(DragDropTest, RefusedStatementsOfAPlacementAreShown) {
  s_.Exec("create exception refused 'refused by the site rule'");
  // The trigger makes the database itself reject a change of a user's group, so the failure is a
  // real one. The exception it raises has to be created first.
  s_.Exec(
      "create trigger keep_group for resolutors_nom before update as begin "
      "if (new.res_group <> old.res_group) then exception refused; end");
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectMessage();
  s_.Select(books_);
  // The node moves although the update fails. The record then keeps 10, the list is not reopened,
  // and one message joins the program's own sentence with the database's text.
  dd_.PlaceUser(1, "U1");
  EXPECT_EQ(Tree(), "Org(Sales(U2,North(U3),U4),Books(U5,U1),Team(U6))");
  EXPECT_EQ(s_.H().Info(books_->Child(1)).DestId, 10);  // what the database still holds
  EXPECT_EQ(s_.UserGroup(1), 10);
  EXPECT_EQ(s_.Lists().usersReopened, 0);
  ASSERT_EQ(dialogs->Texts().size(), 1u);
  EXPECT_EQ(dialogs->Texts()[0].rfind(W("Отделът на потребителя не е променен в базата данни"), 0),
            0u);
  EXPECT_NE(dialogs->Texts()[0].find(SError + " : "), std::string::npos);
  EXPECT_NE(dialogs->Texts()[0].find("refused by the site rule"), std::string::npos);
}

// A virtual group is no department, so placing a user there is an addition: the node under Sales
// stays, the table keeps group 10, and the new node's record takes number and name from that
// group.
TEST_F(DragDropTest, UserPlacedUnderAVirtualGroupKeepsEverything) {
  ScopedScriptedDialogs dialogs;
  s_.Select(team_);
  dd_.PlaceUser(1, "U1");
  EXPECT_EQ(Tree(), "Org(Sales(U1,U2,North(U3),U4),Books(U5),Team(U6,U1))");
  TreeNode* placed = team_->Child(1);
  EXPECT_EQ(s_.H().Info(placed).DestId, 10);
  EXPECT_EQ(s_.H().Info(placed).DestName, "Sales");
  EXPECT_EQ(s_.UserGroup(1), 10);
  EXPECT_TRUE(s_.Lists().log.empty());
  EXPECT_EQ(s_.Lists().usersReopened, 0);
}

TEST_F(DragDropTest, PlacingWithoutTheOptionsOnlyAddsTheNode) {
  ScopedScriptedDialogs dialogs;
  // With both options off the old node under Sales stays and no group is written.
  s_.Lists().options.OneDest = false;
  s_.Lists().options.DragRes = false;
  s_.Select(books_);
  dd_.PlaceUser(7, "U7");  // a user of no department
  dd_.PlaceUser(1, "U1");
  EXPECT_EQ(Tree(), "Org(Sales(U1,U2,North(U3),U4),Books(U5,U7,U1),Team(U6))");
  // Child 1 is U7, placed before U1, so the zero and the empty name come from a user who has no
  // department.
  EXPECT_EQ(s_.H().Info(books_->Child(1)).DestId, 0);
  EXPECT_EQ(s_.H().Info(books_->Child(1)).DestName, "");
  EXPECT_EQ(s_.UserGroup(1), 10);
  EXPECT_EQ(s_.UserGroup(7), 0);
  EXPECT_TRUE(s_.Lists().log.empty());
}

// Placing a user where a direct child already stands for that user selects the existing node and
// changes nothing, not even the modified flag. Under the root a user is refused outright.
TEST_F(DragDropTest, PlacingRefusesTheRootAndFindsADirectChild) {
  ScopedScriptedDialogs dialogs;
  s_.Select(root_);
  dd_.PlaceUser(7, "U7");
  EXPECT_EQ(Tree(), kOrg);
  EXPECT_FALSE(s_.H().FModified);

  s_.Select(u3_);  // a user: its parent is the target
  dd_.PlaceUser(3, "U3");
  EXPECT_EQ(s_.H().TV.Selected(), u3_);
  s_.Select(sales_);
  dd_.PlaceUser(4, "U4");  // an inactive user node counts as a place too
  EXPECT_EQ(s_.H().TV.Selected(), u4_);
  EXPECT_EQ(Tree(), kOrg);
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_TRUE(s_.Lists().log.empty());
}

TEST_F(DragDropTest, PlacingKeepsTheLimits) {
  // User 7 has no node in the tree, so no removal elsewhere can disturb the counts.
  ExpectChildLimitsKept(s_, ChildLimitCases(s_, team_, kMaxUserParentLevel),
                        [this] { dd_.PlaceUser(7, "U7"); });
}

TEST_F(DragDropTest, UserListDoubleClickPlacesItsCurrentUser) {
  ScopedScriptedDialogs dialogs;
  ASSERT_TRUE(s_.Lists().users.Locate("RES_ID", 5));
  s_.Select(north_);
  dd_.PlaceCurrentUser();
  // U5 leaves Books, which is then printed without parentheses, and joins North, whose number 11
  // is written to the table.
  EXPECT_EQ(Tree(), "Org(Sales(U1,U2,North(U3,U5),U4),Books,Team(U6))");
  EXPECT_EQ(s_.UserGroup(5), 11);
}

// A user whose department is gone and one who is not in the table at all
// are placed with no department of their own; a department or user name of
// full length is kept whole in the caption and cut in the record.
TEST_F(DragDropTest, PlacingUsersOfNoDepartmentAndFullLengthNames) {
  ScopedScriptedDialogs dialogs;
  s_.AddUser(8, "U8", 99);  // department 99 does not exist
  const std::string deptName(150, '\xc4');
  const std::string userName(100, '\xcf');
  s_.AddDepartment(13, deptName);
  s_.AddUser(9, userName, 13);
  // Reopened because the fixture opened the lists before these rows existed.
  s_.Lists().Open();
  struct Case {
    int resId;
    TreeNode* target;
    int destId;  // of the new node
    int group;   // RES_GROUP afterwards
  };
  // The order matters: user 8 must still be in group 99 for the first case, since the third writes
  // 12. User 555 has no row, so -1 skips the check of the table.
  const Case cases[] = {{8, team_, 0, 99}, {555, team_, 0, -1}, {8, books_, 12, 12}};
  for (const Case& c : cases) {
    s_.Select(c.target);
    dd_.PlaceUser(c.resId, "Name");
    const TreeNode* placed = c.target->LastChild();
    EXPECT_EQ(s_.H().Info(placed).ResId, c.resId);
    EXPECT_EQ(s_.H().Info(placed).DestId, c.destId) << c.resId;
    // Empty even under Books: the name is looked up from the group the user had before, and
    // neither 99 nor a missing row gives one.
    EXPECT_TRUE(s_.H().Info(placed).DestName.empty()) << c.resId;
    if (c.group >= 0) {
      EXPECT_EQ(s_.UserGroup(c.resId), c.group);
    }
  }

  ASSERT_TRUE(s_.Lists().LocateDest(13));
  s_.Select(root_);
  dd_.AddCurrentDepartment();
  TreeNode* dept = s_.H().TV.Selected();
  EXPECT_EQ(dept->Text(), deptName);
  EXPECT_EQ(s_.H().Info(dept).DestName, deptName);
  dd_.PlaceUser(9, userName);
  EXPECT_EQ(dept->Child(0)->Text(), userName);
  // Only the user's name is shortened in the record, from 100 characters to 50; the department
  // name of 150 stays whole.
  EXPECT_EQ(s_.H().Info(dept->Child(0)).Name, userName.substr(0, 50));
  EXPECT_EQ(s_.H().Info(dept->Child(0)).DestName, deptName);
  // The move is logged even though user 9 already belonged to department 13.
  EXPECT_EQ(s_.Lists().log.back(), userName + W(" се мести в ") + deptName);
}

// Empty department and user tables: the lists have no current row, and
// adding from them adds nothing.
TEST(DragDropEmptyLists, AddNothing) {
  // Uses its own session in place of the fixture, because the fixture fills both tables. The
  // selected group could take a child, so only the missing current row stops the additions.
  EditorSession s;
  ScopedScriptedDialogs dialogs;
  TreeNode* root = s.AddRoot("Org");
  TreeNode* group = s.Group(root, "G");
  s.Lists().Open();
  DragDrop dd(s.Parts());
  s.Select(group);
  dd.AddCurrentDepartment();
  dd.PlaceCurrentUser();
  dd.DropOnTree(DragSource::UserList, group);
  EXPECT_EQ(Outline(root), "Org(G)");
  EXPECT_EQ(s.H().TV.Selected(), group);
}

// ---- moves within the tree -------------------------------------------------

struct MoveCase {
  const char* dragged;
  const char* target;
  // 0 puts the dragged node before a department or virtual group, 1 puts it inside; for a user or
  // the root as target the mode makes no difference.
  int mode;
  const char* tree;  // afterwards
};

// Inherits the fixture, so each case starts from a fresh tree and cannot see the moves of another.
class TreeMoveTest : public DragDropTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TreeMoveTest, PlacesByTheTargetsKindAndTheMode) {
  const MoveCase& c = GetParam();
  ScopedScriptedDialogs dialogs;
  // Keeps the cases to the shape of the tree: without this option a moved user's group is not
  // written.
  s_.Lists().options.DragRes = false;
  s_.Lists().options.DDMode = c.mode;
  TreeNode* unknown = s_.Group(books_, "Odd");
  // An image index of 0 makes this a node of no known kind. It stands under Books, so each
  // expected outline contains it.
  s_.H().TV.SetImageIndex(unknown, 0);
  s_.H().FModified = false;
  s_.Select(Node(c.dragged));
  dd_.DropOnTree(DragSource::Tree, Node(c.target));
  EXPECT_EQ(Tree(), c.tree);
  // Holds for the refused moves as well: a drop on a node marks the tree as modified even when the
  // outline stays the same.
  EXPECT_TRUE(s_.H().FModified);
  EXPECT_EQ(s_.H().TV.Selected(), Node(c.dragged));
}

INSTANTIATE_TEST_SUITE_P(
    Drops, TreeMoveTest,
    ::testing::Values(
        // onto a department or virtual group: before it, or into it
        MoveCase{"Books", "Sales", 0, "Org(Books(U5,Odd),Sales(U1,U2,North(U3),U4),Team(U6))"},
        MoveCase{"Books", "Sales", 1, "Org(Sales(U1,U2,North(U3),U4,Books(U5,Odd)),Team(U6))"},
        MoveCase{"U5", "Team", 0, "Org(Sales(U1,U2,North(U3),U4),Books(Odd),U5,Team(U6))"},
        MoveCase{"U5", "Team", 1, "Org(Sales(U1,U2,North(U3),U4),Books(Odd),Team(U6,U5))"},
        // onto a user: before it in either mode
        MoveCase{"Team", "U2", 0, "Org(Sales(U1,Team(U6),U2,North(U3),U4),Books(U5,Odd))"},
        MoveCase{"Team", "U2", 1, "Org(Sales(U1,Team(U6),U2,North(U3),U4),Books(U5,Odd))"},
        MoveCase{"U1", "U4", 1, "Org(Sales(U2,North(U3),U1,U4),Books(U5,Odd),Team(U6))"},
        // onto the root: its last child
        MoveCase{"North", "Org", 0, "Org(Sales(U1,U2,U4),Books(U5,Odd),Team(U6),North(U3))"},
        // into its own branch, onto itself, onto a node of no known kind: unchanged
        MoveCase{"Sales", "U3", 0, "Org(Sales(U1,U2,North(U3),U4),Books(U5,Odd),Team(U6))"},
        MoveCase{"Sales", "North", 1, "Org(Sales(U1,U2,North(U3),U4),Books(U5,Odd),Team(U6))"},
        MoveCase{"Sales", "Sales", 1, "Org(Sales(U1,U2,North(U3),U4),Books(U5,Odd),Team(U6))"},
        MoveCase{"Org", "Team", 1, "Org(Sales(U1,U2,North(U3),U4),Books(U5,Odd),Team(U6))"},
        MoveCase{"U1", "Odd", 0, "Org(Sales(U1,U2,North(U3),U4),Books(U5,Odd),Team(U6))"}));

TEST_F(DragDropTest, DropOnEmptySpaceOnlyMarksTheTree) {
  ScopedScriptedDialogs dialogs;
  s_.Select(books_);
  dd_.DropOnTree(DragSource::Tree, nullptr);
  EXPECT_EQ(Tree(), kOrg);
  EXPECT_TRUE(s_.H().FModified);
  // Cleared between the two drops so that the second has to set the flag by itself.
  s_.H().FModified = false;
  dd_.DropOnTree(DragSource::Other, books_);  // a drag from elsewhere moves nothing
  EXPECT_EQ(Tree(), kOrg);
  EXPECT_TRUE(s_.H().FModified);
}

// The drops build on each other: a moved node stays selected, so U1 goes from Sales to Books, to
// the root and to Team in turn, its group going from 10 to 12 to 0.
TEST_F(DragDropTest, MovedUserGetsItsNewDepartmentWritten) {
  ScopedScriptedDialogs dialogs;
  s_.Lists().options.DDMode = 1;
  s_.Select(u1_);
  dd_.DropOnTree(DragSource::Tree, books_);
  EXPECT_EQ(s_.UserGroup(1), 12);
  EXPECT_EQ(s_.H().Info(u1_).DestId, 12);
  EXPECT_EQ(s_.H().Info(u1_).DestName, "Books");
  EXPECT_EQ(s_.H().TV.Selected(), u1_);

  dd_.DropOnTree(DragSource::Tree, root_);  // under the root: no department
  EXPECT_EQ(s_.UserGroup(1), 0);

  // The node still moves into the virtual group; the message tells the user that no department can
  // be written, and the group stays at 0 from the drop before.
  dialogs->ExpectMessage(W("избраният потребител се намира във виртуален отдел !"));
  dd_.DropOnTree(DragSource::Tree, team_);
  EXPECT_EQ(s_.UserGroup(1), 0);
  EXPECT_EQ(Outline(team_), "Team(U6,U1)");

  s_.Select(u4_);  // an inactive user node is not written
  dd_.DropOnTree(DragSource::Tree, books_);
  EXPECT_EQ(s_.UserGroup(4), 10);
  s_.Lists().options.DragRes = false;
  s_.Select(u3_);
  dd_.DropOnTree(DragSource::Tree, books_);
  EXPECT_EQ(s_.UserGroup(3), 11);
  EXPECT_EQ(Outline(books_), "Books(U5,U4,U3)");
}

TEST_F(DragDropTest, UserDraggedFromTheListLandsBesideAUserNode) {
  ScopedScriptedDialogs dialogs;
  ASSERT_TRUE(s_.Lists().users.Locate("RES_ID", 7));
  s_.Select(books_);
  // The drop target decides, not the selected Books: U3 is a user, so its parent North takes U7
  // and becomes the selected node.
  dd_.DropOnTree(DragSource::UserList, u3_);
  EXPECT_EQ(Outline(north_), "North(U3,U7)");
  EXPECT_EQ(s_.H().TV.Selected(), north_);
  EXPECT_EQ(s_.UserGroup(7), 11);

  s_.H().FModified = false;
  dd_.DropOnTree(DragSource::UserList, root_);  // nobody right under the root
  EXPECT_EQ(s_.H().TV.Selected(), root_);
  EXPECT_EQ(root_->Count(), 3);
  EXPECT_TRUE(s_.H().FModified);
}

// Moves keep the tree within what its keys can hold: at most 213 children and
// 17 levels below the root.
TEST_F(DragDropTest, MovesThatKeysCannotHoldAreRefused) {
  // Switched off so that moving U5 and U1 concerns the tree alone.
  s_.Lists().options.DragRes = false;
  s_.Lists().options.DDMode = 1;
  TreeNode* branch = s_.Group(root_, "branch");
  s_.Chain(branch, 5);  // five levels below it
  // Team is at level 1, so ten more levels end at level 11.
  TreeNode* level11 = s_.Chain(team_, 10);
  TreeNode* level12 = s_.Group(level11, "level12");
  TreeNode* full = s_.Group(books_, "full");
  // Leaves room for exactly one more child: 212 of 213.
  for (int i = 0; i < kMaxChildren - 1; ++i) s_.Group(full, "c");
  ASSERT_EQ(level11->Level(), 11);
  {
    ScopedScriptedDialogs dialogs;
    dialogs->ExpectMessage(SNoMoreSubnodes + " !!!");
    s_.Select(branch);
    // Under level 12 the branch would stand at 13 and its deepest node at 13 + 5 = 18, one past
    // the limit, so the whole branch stays where it is.
    dd_.DropOnTree(DragSource::Tree, level12);
    EXPECT_EQ(branch->Parent(), root_);
    dd_.DropOnTree(DragSource::Tree, level11);  // 11 + 1 + 5 = 17 levels
    EXPECT_EQ(branch->Parent(), level11);
  }
  {
    ScopedScriptedDialogs dialogs;
    s_.Select(u5_);
    dd_.DropOnTree(DragSource::Tree, full);  // the 213th child
    EXPECT_EQ(u5_->Parent(), full);
    dialogs->ExpectMessage(SNoMoreNodes + " !!!");
    s_.Select(u1_);
    dd_.DropOnTree(DragSource::Tree, full);
    EXPECT_EQ(u1_->Parent(), sales_);
    // Mode 1 would move U5 into the child; mode 0 puts it before the child, inside the same
    // parent. The parent already holds 213, so a check that counted U5 as a newcomer would refuse
    // this reordering.
    s_.Lists().options.DDMode = 0;
    s_.Select(u5_);  // within the full node: its count stays
    dd_.DropOnTree(DragSource::Tree, full->Child(0));
    EXPECT_EQ(u5_->Index(), 0);
  }
}

}  // namespace
}  // namespace orgtree
