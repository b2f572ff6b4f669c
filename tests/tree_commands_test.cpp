/*
 * Runs the tree editor's commands in a session that joins a tree, its list tables and a database,
 * and checks what each command leaves in them. A test usually builds a sample organisation, queues
 * the answers its dialogs will get, selects a node and calls the command; answers must be queued
 * first, because the command asks while it runs. Rows that commands write at once are also logged
 * in s_.Lists().written. A mark taken on that log before a command separates the command's own
 * entries from earlier ones, and those entries feed the write-back functions, with true for undo
 * and false for redo. Tests of the log's texts and parts build WrittenChanges by hand and need no
 * session.
 */
#include "editor/core/tree_commands.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/child_limits.h"
#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "editor/core/command_families.h"
#include "editor/core/drag_drop.h"
#include "editor/core/tree_edit.h"
#include "editor/core/tree_store.h"
#include "hierarchy/tree_keys.h"
#include "hierarchy/tree_node_kind.h"
#include "support/messages.h"
#include "support/text.h"

namespace orgtree {
namespace {

using testing::ChildLimitCases;
using testing::DialogKind;
using testing::EditorSession;
using testing::ExpectChildLimitsKept;
using testing::ScopedScriptedDialogs;
using testing::ShownDialog;

// Turns a UTF-8 literal of this source into Windows-1251, the encoding in which captions, column
// values and messages are compared here. A Cyrillic letter is then one byte, so byte limits and
// letter counts agree.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

// Given to ExpectChoice as the question that must appear. Where the wording does not matter, a
// test queues the answer without it.
const std::string kDeleteQuestion =
    W("Да се направят ли потребителите от отдела, който се изтрива неактивни ?");
// The chief command's message is this text with the manager's LastError joined straight on, so the
// closing carriage return belongs to the comparison.
const std::string kChiefError = W("Грешка при промяна на шеф \r");

// The fixture holds one session and one TreeCommands working on that session's parts. BuildOrg is
// not called by the constructor, so a test that needs another tree, such as one with a full group,
// can build its own.
class TreeCommandsTest : public ::testing::Test {
 protected:
  TreeCommandsTest() : cmd_(s_.Parts()) {}

  // A root "Org" with department 10 "Sales" holding users 1 and 2 and the
  // department 11 "North" with user 3; inactive user node 4 in Sales; user
  // 5 in department 12 "Books"; a virtual group "Team" with user 6.
  void BuildOrg() {
    // Table rows come first and tree nodes after them; the two are tied by id alone. A node's
    // place in the tree and its row can therefore be made to disagree, which several tests below
    // rely on.
    s_.AddDepartment(10, W("Продажби"));
    s_.AddDepartment(11, W("Север"));
    s_.AddDepartment(12, W("Счетоводство"));
    for (int id : {1, 2, 4}) s_.AddUser(id, W("Потребител ") + std::to_string(id), 10);
    s_.AddUser(3, W("Потребител 3"), 11);
    s_.AddUser(5, W("Потребител 5"), 12);
    s_.AddUser(6, W("Потребител 6"), 12);
    root_ = s_.AddRoot(W("Организация"));
    sales_ = s_.Dept(root_, 10, W("Продажби"));
    // The order of the nodes under Sales matters: user 1, user 2, North, user 4 are children 0 to
    // 3, and tests reach user 2 as Child(1) and user 4 as Child(3).
    u1_ = s_.User(sales_, 1, W("Потребител 1"), 10);
    s_.User(sales_, 2, W("Потребител 2"), 10);
    north_ = s_.Dept(sales_, 11, W("Север"));
    s_.User(north_, 3, W("Потребител 3"), 11);
    // "X" makes the node an inactive user while the row of user 4 keeps state T. A delete that
    // failed to pass this node over would therefore be visible in the table.
    s_.User(sales_, 4, W("Потребител 4"), 10, "X");
    books_ = s_.Dept(root_, 12, W("Счетоводство"));
    u5_ = s_.User(books_, 5, W("Потребител 5"), 12);
    team_ = s_.Group(root_, W("Екип"));
    // User 6 stands under the virtual group but belongs to department 12, so a test can tell the
    // department in the node's record from the node's parent.
    s_.User(team_, 6, W("Потребител 6"), 12);
    // The lists are opened after the rows are in place, so that Locate and CurrentDest find them.
    s_.Lists().Open();
    // Cleared at the end, so that a set flag in a test comes from the command under test and not
    // from building the tree.
    s_.H().FModified = false;
  }

  // Must stay declared before cmd_: members are initialised in declaration order, and cmd_ is
  // constructed from s_.Parts().
  EditorSession s_;
  TreeCommands cmd_;
  // Null until BuildOrg runs. Tests that build their own tree keep local pointers instead.
  TreeNode *root_ = nullptr, *sales_ = nullptr, *north_ = nullptr, *books_ = nullptr,
           *team_ = nullptr, *u1_ = nullptr, *u5_ = nullptr;
};

TEST(TreeCommandsPopup, EnablingFollowsTheNodeKind) {
  Hierarchy h;
  struct Case {
    const char* kind;  // AddNode kind, or "" for the root
    bool setName, destChef, destType;
  };
  const Case cases[] = {
      {"", false, false, false}, {"G", true, false, true},   {"R", false, true, false},
      {"V", true, false, false}, {"X", false, false, false},
  };
  // Each case puts one fresh node into the same hierarchy, and the enabling is asked for that node
  // directly, so neither the selection nor the earlier nodes play a part.
  for (const Case& c : cases) {
    // An empty kind string begins with its terminating zero, so the condition is false and
    // Department is used. The root has no letter of its own: the image set just below is what
    // makes this node the root case, with all three items disabled.
    TreeNode* node =
        h.AddNode(*c.kind ? *KindOfLetter(c.kind[0]) : NodeKind::Department, false, "n", "n", 1, 1);
    if (!*c.kind) h.TV.SetImageIndex(node, NodeImage::Root);
    std::optional<PopupEnabling> e = PopupEnablingFor(node);
    // An assertion that ends the test, because the optional is dereferenced a few lines further
    // on.
    ASSERT_TRUE(e.has_value());
    PopupEnabling expected;
    expected.miSetName = c.setName;
    expected.miDestChef = c.destChef;
    expected.miDesttype = c.destType;
    EXPECT_EQ(*e, expected) << "kind '" << c.kind << "'";
  }
  // Without a node the answer is an empty optional, not a set of disabled items, so a caller has
  // to test it before reading it.
  EXPECT_FALSE(PopupEnablingFor(nullptr).has_value());
}

// ---- new virtual group -----------------------------------------------------

TEST_F(TreeCommandsTest, NewVirtualGroupBecomesSelectedLastChild) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  // The selected node is a user, which shows that a virtual group may hang under a node that is
  // neither a department nor a group.
  s_.Select(u1_);  // under a node of whatever kind
  dialogs->ExpectInput(W("Нова \"група\""), SGroupName);
  cmd_.AddVirtualGroup();
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_EQ(dialogs->Shown()[0].caption, W("Нова група"));
  EXPECT_EQ(dialogs->Shown()[0].initial, "");
  ASSERT_EQ(u1_->Count(), 1);
  TreeNode* group = u1_->Child(0);
  EXPECT_EQ(group->Text(), W("Нова \"група\""));
  EXPECT_EQ(group->ImageIndex(), NodeImage::VirtualGroup);
  EXPECT_EQ(s_.H().Info(group).DestName, W("Нова \"група\""));
  // A virtual group stands for no user and no department row, hence 0 in both ids; its name is
  // kept in DestName as well as in the caption.
  EXPECT_EQ(s_.H().Info(group).ResId, 0);
  EXPECT_EQ(s_.H().Info(group).DestId, 0);
  EXPECT_EQ(s_.H().TV.Selected(), group);
  EXPECT_TRUE(s_.H().FModified);
}

TEST_F(TreeCommandsTest, NewVirtualGroupWithEmptyAnswerOrNoSelectionDoesNothing) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  // The count is compared after all three attempts, so a node added by any of them would show at
  // the end.
  const int count = s_.H().TV.Count();
  s_.Select(sales_);
  // The two ways of giving no name are tried apart: nullopt is Cancel, and "" is an accepted but
  // empty box. For the third attempt no answer is queued, since without a selection the command
  // must return before it asks.
  dialogs->ExpectInput(std::nullopt);  // cancelled
  cmd_.AddVirtualGroup();
  dialogs->ExpectInput("");
  cmd_.AddVirtualGroup();
  s_.Select(nullptr);
  cmd_.AddVirtualGroup();  // no dialog at all
  EXPECT_EQ(s_.H().TV.Count(), count);
  EXPECT_FALSE(s_.H().FModified);
}

TEST_F(TreeCommandsTest, NewVirtualGroupKeepsTheKeyLimits) {
  TreeNode* root = s_.AddRoot("Org");
  // The helper is handed two callbacks: the first runs the command, the second queues the one
  // input this command asks for. Without the second, the command would meet its dialog with no
  // answer waiting.
  ExpectChildLimitsKept(
      s_, ChildLimitCases(s_, root, kMaxDestParentLevel), [this] { cmd_.AddVirtualGroup(); },
      [](testing::ScriptedDialogs& dialogs) { dialogs.ExpectInput("g"); });
}

// ---- delete ----------------------------------------------------------------

struct DeleteDestCase {
  // The two switches act independently: the answer decides over the users, the option over the
  // department. With yes = true and delDeActive = false the users end as F and department 10 stays
  // T.
  bool yes, delDeActive;
  const char* usersState;  // users 1, 2, 3 of the branch afterwards
  const char* destState;   // department 10 afterwards
};

// Adds WithParamInterface instead of deriving from TestWithParam, because the fixture already
// derives from ::testing::Test and a second copy of that base would make the class ambiguous.
class DeleteDestTest : public TreeCommandsTest,
                       public ::testing::WithParamInterface<DeleteDestCase> {};

TEST_P(DeleteDestTest, AsksAndDeactivatesByTheAnswer) {
  const DeleteDestCase& c = GetParam();
  BuildOrg();
  s_.Lists().options.DelDeActive = c.delDeActive;
  ScopedScriptedDialogs dialogs;
  // Answers are given by position: 0 is Yes, 1 is No and 2 is Cancel. Yes and No both delete the
  // branch; they differ in what happens to its users.
  dialogs->ExpectChoice(c.yes ? 0 : 1, kDeleteQuestion);
  s_.Select(sales_);
  cmd_.DeleteSelected();
  const ShownDialog& asked = dialogs->Shown().front();
  EXPECT_EQ(asked.answers.size(), 3u);
  EXPECT_EQ(asked.defaultChoice, 2u);  // Enter cancels
  EXPECT_EQ(asked.escapeChoice, 2u);

  EXPECT_EQ(EditorSession::Children(root_),
            (std::vector<std::string>{W("Счетоводство"), W("Екип")}));
  // The selection moves to the sibling that followed the deleted node: Books came right after
  // Sales under the root.
  EXPECT_EQ(s_.H().TV.Selected(), books_);
  EXPECT_TRUE(s_.H().FModified);
  // User 3 sits one level deeper, in North, so this loop also checks that the whole branch is
  // walked and not just the direct children of Sales.
  for (int id : {1, 2, 3}) EXPECT_EQ(s_.UserState(id), c.usersState) << "user " << id;
  EXPECT_EQ(s_.UserState(4), "T");  // an inactive user node is passed over
  EXPECT_EQ(s_.UserState(5), "T");
  EXPECT_EQ(s_.DestState(10), c.destState);
  EXPECT_EQ(s_.DestState(11), "T");  // only the top of the branch
  // The user list is read again only if users were written. After No it keeps its contents and the
  // counter stays 0.
  EXPECT_EQ(s_.Lists().usersReopened, c.yes ? 1 : 0);
  // A deactivated department leaves the list of active ones at once.
  EXPECT_EQ(s_.Lists().destReopened, c.delDeActive ? 1 : 0);
  // Locate fails exactly when the option was set. For {false, true} department 10 became inactive,
  // the list was read again, and the row is no longer in it.
  EXPECT_EQ(s_.Lists().dest.Locate("DEST_ID", 10), !c.delDeActive);
}

// All four pairs of answer and option. Cancel has no row here, since it must not remove the node;
// the next test covers it.
INSTANTIATE_TEST_SUITE_P(Answers, DeleteDestTest,
                         ::testing::Values(DeleteDestCase{false, true, "T", "F"},
                                           DeleteDestCase{true, true, "F", "F"},
                                           DeleteDestCase{true, false, "F", "T"},
                                           DeleteDestCase{false, false, "T", "T"}));

// Yes, No and Escape all used to delete the department: cancelling now
// leaves the tree, its change flag and the tables as they were.
TEST_F(TreeCommandsTest, CancelledDeleteOfADepartmentChangesNothing) {
  BuildOrg();
  // The outline writes a subtree as nested captions, in the form
  // "Организация(Счетоводство,Екип(Потребител 6))", so one string comparison covers names, order
  // and nesting.
  const std::string before = testing::Outline(root_);
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectChoice(2, kDeleteQuestion);
  s_.Select(sales_);
  cmd_.DeleteSelected();
  EXPECT_EQ(testing::Outline(root_), before);
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_EQ(s_.DestState(10), "T");
  // Counts over the whole table, so a state changed on a user outside the branch would be noticed
  // too.
  EXPECT_EQ(s_.Scalar("select count(*) from resolutors_nom where res_state <> 'T'"), "0");
  EXPECT_TRUE(s_.Lists().written.Empty());
}

// A user the red option would make inactive is deleted only on Yes; No, the
// default, keeps the node and the user's state.
TEST_F(TreeCommandsTest, DeclinedDeleteOfAUserChangesNothing) {
  BuildOrg();
  const std::string before = testing::Outline(root_);
  ScopedScriptedDialogs dialogs;
  // The option is left as the session sets it. The question appears only when the delete would
  // make the user inactive, so this test depends on DelDeActive being on from the start.
  dialogs->ExpectConfirm(false);
  s_.Select(u1_);
  cmd_.DeleteSelected();
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_EQ(dialogs->Shown().front().defaultAnswer, DefaultAnswer::No);
  // The question has to name the user in quotes, so that whoever answers sees which node was
  // selected.
  EXPECT_NE(dialogs->Shown().front().text.find(W("\"Потребител 1\"")), std::string::npos);
  EXPECT_EQ(testing::Outline(root_), before);
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_EQ(s_.UserState(1), "T");
}

// What a delete wrote to the tables is kept for the close question: the
// users and the department that became inactive, by their captions.
TEST_F(TreeCommandsTest, DeleteRecordsWhatItWroteToTheTables) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectConfirm(true);
  s_.Select(u5_);
  cmd_.DeleteSelected();
  dialogs->ExpectChoice(0, kDeleteQuestion);
  s_.Select(sales_);
  cmd_.DeleteSelected();
  const WrittenChanges& w = s_.Lists().written;
  // Entries stand in the order they were written. User 5 comes from the first delete; the branch
  // then adds 3, 2, 1, because children are visited last to first and North lies behind users 1
  // and 2.
  EXPECT_EQ(w.InactiveUsers, (std::vector<std::string>{W("Потребител 5"), W("Потребител 3"),
                                                       W("Потребител 2"), W("Потребител 1")}));
  EXPECT_EQ(w.InactiveDepartments, std::vector<std::string>{W("Продажби")});
  EXPECT_TRUE(w.RenamedDepartments.empty());
}

TEST(WrittenChangesText, OneLinePerKindWithAFewNames) {
  struct Case {
    WrittenChanges changes;
    std::string expected;  // UTF-8
  };
  // One more than a single name past the limit: five names are written out and the other two
  // become "и още 2", since 7 - 5 = 2.
  const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
  // Kinds without entries give no line, and lines are joined by CR LF with none after the last.
  // The last case fills four kinds to fix their order: inactive departments, renamed ones, new
  // ones, then moved users.
  const Case cases[] = {
      {{}, ""},
      {{.InactiveUsers = {W("Иван")}},
       "Потребителите, направени неактивни, остават неактивни: \"Иван\"."},
      {{.InactiveUsers = seven},
       "Потребителите, направени неактивни, остават неактивни: \"a\", \"b\", \"c\", "
       "\"d\", \"e\" и още 2."},
      {{.InactiveDepartments = {"S"},
        .RenamedDepartments = {"R"},
        .NewDepartments = {"N"},
        .MovedUsers = {"M"}},
       "Отделите, направени неактивни, остават неактивни: \"S\".\r\n"
       "Преименуваните отдели остават с новите си имена: \"R\".\r\n"
       "Новите отдели остават в списъка на отделите: \"N\".\r\n"
       "Потребителите с променен отдел остават в новия си отдел: \"M\"."},
  };
  for (const Case& c : cases) {
    // Empty() and an empty text must go together: a caller may use either to decide whether there
    // is anything to tell.
    EXPECT_EQ(c.changes.Empty(), c.expected.empty());
    EXPECT_EQ(Win1251ToUtf8(WrittenChangesText(c.changes)), c.expected);
  }
}

// The writes of one delete, apart from the earlier ones: its undo makes its
// users and department active again in their tables, its redo inactive
// again; users it did not touch keep their state.
class UndoDeleteTest : public TreeCommandsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoDeleteTest, WritesItsDeactivationsBack) {
  const bool branch = GetParam();  // Продажби and its users, else user 1 alone
  BuildOrg();
  s_.Lists().options.DelDeActive = true;
  ScopedScriptedDialogs dialogs;
  // An earlier delete's writes stay out of this one's.
  dialogs->ExpectConfirm(true);
  // User 5 is deleted before the mark is taken, so the log already holds an entry that the later
  // undo must leave alone.
  s_.Select(u5_);
  cmd_.DeleteSelected();
  // Everything logged from here on belongs to the second delete. WrittenSince then returns users
  // 3, 2, 1 and department 10 for the branch, or just user 1, and in neither case user 5.
  const WrittenMark mark = MarkOf(s_.Lists().written);
  if (branch) {
    dialogs->ExpectChoice(0, kDeleteQuestion);
    s_.Select(sales_);
  } else {
    dialogs->ExpectConfirm(true);
    s_.Select(u1_);
  }
  cmd_.DeleteSelected();
  // Two steps: first the entries after the mark, then of those the deactivations, which are the
  // part that WriteDeactivationsBack can reverse.
  const WrittenChanges part = DeactivationsOf(WrittenSince(s_.Lists().written, mark));
  const std::vector<int> users = branch ? std::vector<int>{3, 2, 1} : std::vector<int>{1};
  EXPECT_EQ(part.InactiveUserIds, users);
  EXPECT_EQ(part.InactiveDepartmentIds, branch ? std::vector<int>{10} : std::vector<int>{});
  // Joins the states of users 1 to 5 and of department 10 into six letters, read afresh from the
  // tables at each call.
  const auto states = [&] {
    std::string out;
    for (int id : {1, 2, 3, 4, 5}) out += s_.UserState(id);
    return out + s_.DestState(10);
  };
  // Read by position: in "FFFTFF" users 1 to 3 are inactive, user 4 is passed over, user 5 was
  // deleted earlier and department 10 is inactive. In "FTTTFT" only users 1 and 5 are inactive.
  const std::string deleted = branch ? "FFFTFF" : "FTTTFT";
  ASSERT_EQ(states(), deleted);
  // True writes the rows active again, false inactive again. The same part serves both directions,
  // so it has to be kept unchanged between them.
  ASSERT_TRUE(WriteDeactivationsBack(s_.Data().WQ, part, true));
  EXPECT_EQ(states(), "TTTTFT");  // user 5 was the earlier delete's
  ASSERT_TRUE(WriteDeactivationsBack(s_.Data().WQ, part, false));
  EXPECT_EQ(states(), deleted);
  EXPECT_EQ(dialogs->Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BranchOrUser, UndoDeleteTest, ::testing::Bool());

// A write back the database refuses is shown and writes nothing: one
// transaction for all the rows.
TEST_F(TreeCommandsTest, ARefusedWriteBackWritesNoRow) {
  BuildOrg();
  s_.Lists().options.DelDeActive = true;
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectChoice(0, kDeleteQuestion);
  s_.Select(sales_);
  cmd_.DeleteSelected();
  s_.Exec("create exception refused 'refused by the site rule'");
  // Created after the delete, and refusing just the value T: the deactivation has already gone
  // through, and the write back is what fails. The exception has to exist before the trigger that
  // names it.
  s_.Exec(
      "create trigger no_active for destination_nom before update as begin "
      "if (new.dest_state = 'T') then exception refused; end");
  dialogs->ExpectMessage();
  EXPECT_FALSE(WriteDeactivationsBack(s_.Data().WQ, DeactivationsOf(s_.Lists().written), true));
  // Nothing hinders the users' own table, yet they stay F: their update belongs to the transaction
  // that the refused department row brings down.
  for (int id : {1, 2, 3}) EXPECT_EQ(s_.UserState(id), "F") << id;
  EXPECT_EQ(s_.DestState(10), "F");
}

TEST(WrittenChangesParts, WithdrawnAndAppendedByEntry) {
  // Names and ids are parallel lists: "a" goes with 1 and "b" with 2. Both have to grow together,
  // as the two push_back calls below do for "c" and 3.
  WrittenChanges all{.InactiveUsers = {"a", "b"}, .InactiveUserIds = {1, 2}};
  const WrittenMark mark = MarkOf(all);
  all.InactiveUsers.push_back("c");
  all.InactiveUserIds.push_back(3);
  all.NewDepartments.push_back("N");
  const WrittenChanges part = WrittenSince(all, mark);
  EXPECT_EQ(part.InactiveUsers, std::vector<std::string>{"c"});
  EXPECT_EQ(part.NewDepartments, std::vector<std::string>{"N"});
  // DeactivationsOf keeps the inactive users and departments and leaves the other kinds out, so
  // "N" drops from the part here but stays in the full log.
  const WrittenChanges back = DeactivationsOf(part);
  EXPECT_TRUE(back.NewDepartments.empty()) << "a new department's row is not written back";
  // Takes out the entries found in back and no others: "c" with id 3 goes, while "a", "b" and the
  // new department "N" remain. This is the log's side of an undo; AppendWritten below is that of a
  // redo.
  WithdrawWritten(all, back);
  EXPECT_EQ(all.InactiveUsers, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(all.InactiveUserIds, (std::vector<int>{1, 2}));
  EXPECT_EQ(all.NewDepartments, std::vector<std::string>{"N"});
  AppendWritten(all, back);
  EXPECT_EQ(all.InactiveUserIds, (std::vector<int>{1, 2, 3}));
  // Names without their ids (a command that did not keep them) cannot be
  // written back.
  EXPECT_TRUE(DeactivationsOf({.InactiveUsers = {"x"}}).InactiveUsers.empty());
}

TEST(WrittenChangesParts, UndoStatusSaysWhatWasWrittenBackAndWhatStays) {
  struct Case {
    bool undone;
    WrittenChanges part;
    // The first flag says that the rows were written back as well, the second that the hierarchy
    // had been loaded from a file. The first picks the wording "и в базата данни", the second adds
    // the sentence about the file's hierarchy.
    bool compensated, reloaded;
    std::string expected;  // UTF-8
  };
  const WrittenChanges users{.InactiveUsers = {W("Иван")}, .InactiveUserIds = {7}};
  // The cases differ by direction: an undo that wrote nothing back must say that the command's
  // rows stay in the database, while a redo without rows says only that it was repeated. A new
  // department is named as staying, since its row is not written back.
  const Case cases[] = {
      {true,
       {},
       false,
       false,
       "Отменено в дървото: x. Каквото командата е записала в базата данни, остава."},
      {false, {}, false, false, "Повторено: x."},
      {true, users, true, false, "Отменено: x, и в базата данни. Отново активни: \"Иван\"."},
      {false, users, true, false, "Повторено: x, и в базата данни. Отново неактивни: \"Иван\"."},
      {true,
       {.NewDepartments = {W("Склад")}},
       false,
       false,
       "Отменено в дървото: x. Каквото командата е записала в базата данни, остава. Новият "
       "отдел остава в базата данни: \"Склад\"."},
      {true,
       {},
       false,
       true,
       "Отменено в дървото: x. Йерархията от файла остава в базата данни до записа на "
       "дървото."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Win1251ToUtf8(UndoStatusText("x", c.undone, c.part, c.compensated, c.reloaded)),
              c.expected);
}

TEST(WrittenChangesParts, GroupsCountEachKind) {
  // Two of the kinds are filled, so two groups come back; empty kinds are left out. The number in
  // a title is the count of names in that group.
  const std::vector<WrittenGroup> groups =
      WrittenGroups({.InactiveUsers = {"a", "b"}, .MovedUsers = {"m"}});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(Win1251ToUtf8(groups[0].Title), "Потребители, направени неактивни (2)");
  EXPECT_EQ(groups[0].Names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Win1251ToUtf8(groups[1].Title), "Потребители с променен отдел (1)");
  EXPECT_TRUE(WrittenGroups({}).empty());
}

// The deactivations of a delete come after the removal from the tree: a
// refusal is shown, the removal stays and is marked for the next save.
TEST_F(TreeCommandsTest, RefusedDeactivationsOfADeleteAreShown) {
  BuildOrg();
  s_.Exec("create exception refused 'refused by the site rule'");
  // Both triggers compare the old and the new state, so they refuse a change of state and let
  // other updates of the same rows through.
  s_.Exec(
      "create trigger keep_dest for destination_nom before update as begin "
      "if (new.dest_state <> old.dest_state) then exception refused; end");
  s_.Exec(
      "create trigger keep_user for resolutors_nom before update as begin "
      "if (new.res_state <> old.res_state) then exception refused; end");
  ScopedScriptedDialogs dialogs;
  // The dialogs are queued in the order the command meets them: the question first, then the
  // message about the refusal. The removal from the tree lies between the two.
  dialogs->ExpectConfirm(true);
  dialogs->ExpectMessage();
  s_.Select(u5_);
  cmd_.DeleteSelected();
  // With No the users are not touched, so the one statement refused here is the department's, run
  // because of the option.
  dialogs->ExpectChoice(1);
  dialogs->ExpectMessage();
  s_.Select(sales_);
  cmd_.DeleteSelected();
  EXPECT_EQ(testing::Outline(root_), W("Организация(Счетоводство,Екип(Потребител 6))"));
  EXPECT_TRUE(s_.H().FModified);
  EXPECT_EQ(s_.UserState(5), "T");
  EXPECT_EQ(s_.DestState(10), "T");
  EXPECT_EQ(s_.Lists().usersReopened, 0);
  // Neither list is read again, because no row changed.
  EXPECT_EQ(s_.Lists().destReopened, 0);
  const std::vector<std::string> texts = dialogs->Texts();
  ASSERT_EQ(texts.size(), 4u);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // message begins with this text. Texts 0 and 2 are the questions, 1 and 3 the messages.
  EXPECT_EQ(texts[1].rfind(W("Потребителят не е направен неактивен"), 0), 0u);
  EXPECT_EQ(texts[3].rfind(W("Отделът не е направен неактивен"), 0), 0u);
  for (const std::string& text : {texts[1], texts[3]})
    EXPECT_NE(text.find("refused by the site rule"), std::string::npos);
  EXPECT_TRUE(s_.Lists().written.Empty());  // nothing was written
}

TEST_F(TreeCommandsTest, UsersOfABranchGoInactiveInOneStatement) {
  BuildOrg();
  s_.Lists().options.DelDeActive = false;  // the users' statement is the last one run
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectChoice(0, kDeleteQuestion);
  s_.Select(sales_);
  cmd_.DeleteSelected();
  // Children last to first, each before its parent: 3 (in North), then 2, 1.
  EXPECT_EQ(s_.Data().WQ.SQL(),
            "update resolutors_nom set res_state =\"F\" where res_id in (3,2,1, 0)");
}

TEST_F(TreeCommandsTest, ABranchWithoutUsersRunsNoUserStatement) {
  BuildOrg();
  // A second node of department 11, directly under the root and holding nothing but a group. The
  // North node inside Sales, which has user 3, is not part of the deleted branch.
  TreeNode* empty = s_.Dept(root_, 11, W("Север"));
  s_.Group(empty, "g");
  s_.Lists().options.DelDeActive = false;
  s_.Data().WQ.SetSQL("select 1 from rdb$database");  // what stays if nothing runs
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectChoice(0, kDeleteQuestion);
  s_.Select(empty);
  cmd_.DeleteSelected();
  EXPECT_EQ(s_.Data().WQ.SQL(), "select 1 from rdb$database");
  EXPECT_EQ(s_.Lists().usersReopened, 0);
  EXPECT_EQ(s_.Scalar("select count(*) from resolutors_nom where res_state <> 'T'"), "0");
  // BuildOrg makes 11 nodes and two were added above; deleting the branch takes away both, which
  // leaves 11.
  EXPECT_EQ(s_.H().TV.Count(), 11);
}

TEST_F(TreeCommandsTest, ManyUsersAreDeactivatedBeyondTheInListLimit) {
  s_.AddDepartment(10, "Big");
  TreeNode* root = s_.AddRoot("Org");
  TreeNode* big = s_.Dept(root, 10, "Big");
  // Twenty ids more than one statement takes, so the list has to be split. If the part beyond the
  // limit were dropped, the count at the end would be 20 short.
  const int users = kMaxIdsPerStatement + 20;
  // The rows go in under one transaction instead of one for each insert, and it is committed
  // before the command runs.
  s_.Db().StartTransaction();
  for (int id = 1; id <= users; ++id) {
    s_.AddUser(id, "u" + std::to_string(id), 10);
    s_.User(big, id, "u", 10);
  }
  s_.Db().Commit();
  s_.Lists().options.DelDeActive = false;
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectChoice(0);
  s_.Select(big);
  cmd_.DeleteSelected();
  EXPECT_EQ(s_.Scalar("select count(*) from resolutors_nom where res_state = 'F'"),
            std::to_string(users));
}

class DeleteUserTest : public TreeCommandsTest, public ::testing::WithParamInterface<bool> {};

// Run with the option on and off. The user's node is deleted in both runs; the question and the
// change of state depend on the option.
TEST_P(DeleteUserTest, DeactivatesOnlyWithTheOption) {
  const bool delDeActive = GetParam();
  BuildOrg();
  s_.Lists().options.DelDeActive = delDeActive;
  ScopedScriptedDialogs dialogs;  // a question only when the user would become inactive
  // An answer is queued just for the run in which the question is due. With the option off, the
  // delete has to go through without a dialog.
  if (delDeActive) dialogs->ExpectConfirm(true);
  s_.Select(u1_);
  cmd_.DeleteSelected();
  if (delDeActive) {
    EXPECT_EQ(dialogs->Shown().front().defaultAnswer, DefaultAnswer::No);
  }
  // The nodes that follow keep their order once user 1 is gone, and the inactive user's node stays
  // as it was.
  EXPECT_EQ(EditorSession::Children(sales_),
            (std::vector<std::string>{W("Потребител 2"), W("Север"), W("Потребител 4")}));
  EXPECT_EQ(s_.UserState(1), delDeActive ? "F" : "T");
  EXPECT_EQ(s_.UserState(2), "T");
  EXPECT_EQ(s_.DestState(10), "T");
  // Read again in both runs, even when no state was written. This differs from a branch delete,
  // where the user list is left alone after No.
  EXPECT_EQ(s_.Lists().usersReopened, 1);
  EXPECT_TRUE(s_.H().FModified);
  // The user list loses a user who became inactive.
  EXPECT_EQ(s_.Lists().users.Locate("RES_ID", 1), !delDeActive);
}

INSTANTIATE_TEST_SUITE_P(DelDeActive, DeleteUserTest, ::testing::Bool());

TEST_F(TreeCommandsTest, DeletingAVirtualGroupAsksNothingAndDeactivatesNothing) {
  BuildOrg();
  // The group gets a department with a user below it, second nodes of rows that exist already. The
  // kind of the selected node decides: even so no question comes and no row changes.
  TreeNode* dept = s_.Dept(team_, 12, W("Счетоводство"));
  s_.User(dept, 5, W("Потребител 5"), 12);
  ScopedScriptedDialogs dialogs;
  s_.Select(team_);
  cmd_.DeleteSelected();
  EXPECT_EQ(EditorSession::Children(root_),
            (std::vector<std::string>{W("Продажби"), W("Счетоводство")}));
  EXPECT_EQ(s_.Scalar("select count(*) from resolutors_nom where res_state <> 'T'"), "0");
  EXPECT_EQ(s_.Scalar("select count(*) from destination_nom where dest_state <> 'T'"), "0");
  EXPECT_TRUE(s_.H().FModified);
}

TEST_F(TreeCommandsTest, RootAndDeleteChangeNothingButMarkTheTree) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  const int count = s_.H().TV.Count();
  s_.Select(root_);
  cmd_.DeleteSelected();
  EXPECT_EQ(s_.H().TV.Count(), count);
  EXPECT_EQ(s_.H().TV.Selected(), root_);
  // The root cannot be deleted, yet the command still marks the tree as changed. The case without
  // a selection, below, leaves the flag alone.
  EXPECT_TRUE(s_.H().FModified);

  // Reset, because the attempt on the root has just set the flag and would hide what the next call
  // does.
  s_.H().FModified = false;
  s_.Select(nullptr);
  cmd_.DeleteSelected();
  EXPECT_EQ(s_.H().TV.Count(), count);
  EXPECT_FALSE(s_.H().FModified);
}

// The fault: a department "ред1<LF>ред2<LF>ред3" was taken as it came, and
// the text outline then had more lines than the tree had nodes.
TEST_F(TreeCommandsTest, NamesWithLineBreaksControlBytesOrOnlyBlanksAreRefused) {
  // Line feed, CR LF, tab, escape and delete stand for the control characters, and three blanks
  // for a name without visible text. Each is tried against every command that takes a name.
  const std::string refused[] = {W("ред1\nред2\nред3"), W("ред1\r\nред2"), "tab\there",
                                 "esc\x1b[2J",          "del\x7f",         "   "};
  BuildOrg();
  const int count = s_.H().TV.Count();
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    ScopedScriptedDialogs dialogs;
    s_.Select(team_);
    // Queues three pairs of input and message, one for each of the three commands below, which
    // makes the six dialogs counted afterwards.
    for (int command = 0; command < 3; ++command) {
      dialogs->ExpectInput(name);
      dialogs->ExpectMessage(
          W("Името не може да съдържа нови редове или управляващи знаци, нито "
            "да е само от интервали."));
    }
    cmd_.AddVirtualGroup();
    cmd_.RenameSelected();
    s_.Select(sales_);
    cmd_.AddDepartmentByName();
    EXPECT_EQ(dialogs->Shown().size(), 6u);
    EXPECT_EQ(s_.H().TV.Count(), count);
    EXPECT_EQ(team_->Text(), W("Екип"));
    EXPECT_FALSE(s_.H().FModified);
  }
  // Blanks around the name, typographic quotes and digits are allowed. The rule turns away control
  // characters and names made of nothing but blanks, and does not trim.
  EXPECT_TRUE(IsNodeName(W(" Отдел „Охрана“ 2 ")));
  EXPECT_TRUE(IsNodeName(std::string(1, '\x98')));  // no letter, but no control either
}

// ---- rename ----------------------------------------------------------------

TEST_F(TreeCommandsTest, RenamingAVirtualGroupChangesOnlyItsCaption) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  s_.Select(team_);
  dialogs->ExpectInput(W("Нов екип"), SDepartment);
  cmd_.RenameSelected();
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_EQ(dialogs->Shown()[0].caption, SDepartmentName + " ");
  EXPECT_EQ(dialogs->Shown()[0].initial, W("Екип"));
  EXPECT_EQ(team_->Text(), W("Нов екип"));
  EXPECT_TRUE(s_.H().FModified);
  EXPECT_EQ(s_.DestText(10), W("Продажби"));
  EXPECT_EQ(s_.DestText(12), W("Счетоводство"));
  // A virtual group has no row in DESTINATION_NOM, so there is nothing in the department list to
  // refresh.
  EXPECT_EQ(s_.Lists().destReopened, 0);
  // The new caption is what the next save stores.
  ASSERT_EQ(SaveTree(s_.H().TV, s_.H().Pool, s_.Data().WQ, s_.Db()), SaveResult::Written);
  EXPECT_EQ(s_.Scalar("select ig_coment from igroup where ig_type = 'V'"), W("Нов екип"));
}

TEST_F(TreeCommandsTest, RenamingADepartmentWritesItsNameAndKeepsTheListRow) {
  BuildOrg();
  // A second node of department 10 in another branch, to show that a rename changes the selected
  // node's caption and the row, and leaves other nodes of that department as they are.
  TreeNode* twin = s_.Dept(team_, 10, W("Продажби"));
  // The list stands on 12 while 10 is renamed. The reopen would lose that position, so the command
  // has to find the row again; the check on CurrentDest below rests on this.
  ASSERT_TRUE(s_.Lists().LocateDest(12));
  ScopedScriptedDialogs dialogs;
  s_.Select(sales_);
  dialogs->ExpectInput(W("Търговия"), SDepartment);
  cmd_.RenameSelected();
  EXPECT_EQ(sales_->Text(), W("Търговия"));
  EXPECT_EQ(twin->Text(), W("Продажби"));  // captions never come from DEST_TXT
  EXPECT_EQ(s_.DestText(10), W("Търговия"));
  EXPECT_EQ(s_.Lists().destReopened, 1);
  EXPECT_EQ(s_.Lists().CurrentDest(), 12);
  EXPECT_TRUE(s_.H().FModified);
}

TEST_F(TreeCommandsTest, RenameWithAnEmptyAnswerOrOfAnotherKindDoesNothing) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  s_.Select(sales_);
  // One input is queued, for the department. The call on the user node must return before it opens
  // a box.
  dialogs->ExpectInput("");
  cmd_.RenameSelected();
  s_.Select(u1_);  // the item is disabled for users
  cmd_.RenameSelected();
  EXPECT_EQ(sales_->Text(), W("Продажби"));
  EXPECT_EQ(s_.DestText(10), W("Продажби"));
  EXPECT_FALSE(s_.H().FModified);
}

// Every name box takes at most what DEST_TXT and IG_COMENT hold: a longer
// rename used to reach the tree while the database refused it. A name of
// exactly 150 Cyrillic letters goes through whole.
TEST_F(TreeCommandsTest, NameInputsTakeAtMostTheColumnsLength) {
  BuildOrg();
  const std::string full(kNameInputBytes, '\xc6');  // Ж in Windows-1251
  ScopedScriptedDialogs dialogs;
  s_.Select(books_);
  dialogs->ExpectInput(full);
  cmd_.RenameSelected();
  EXPECT_EQ(s_.DestText(12), full);
  EXPECT_EQ(books_->Text(), full);
  s_.Select(team_);
  const int children = team_->Count();
  dialogs->ExpectInput(full + W("!"));  // one byte too many: the script fails the box's rule
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // The script itself reports a test failure when an answer is longer than the box allows. The
    // reporter above catches that report for this block alone, so this test does not fail by it,
    // and the count of 1 shows that it came.
    cmd_.AddVirtualGroup();
  }
  EXPECT_EQ(failures.size(), 1);
  EXPECT_EQ(team_->Count(), children);  // nothing from the refused answer
  dialogs->ExpectInput(W("Доставки"));
  cmd_.AddDepartmentByName();
  ASSERT_EQ(dialogs->Shown().size(), 3u);
  // Three boxes were shown, for the rename, the new group and the new department, and each must
  // carry the same limit in bytes.
  for (const auto& shown : dialogs->Shown()) EXPECT_EQ(shown.maxBytes, 150u) << shown.caption;
  ASSERT_TRUE(SaveTree(s_.H().TV, s_.H().Pool, s_.Data().WQ, s_.Db()) == SaveResult::Written);
  EXPECT_EQ(s_.Scalar("select ig_coment from igroup where ig_destid = 12"), full);
}

// A statement the database refuses: each command shows why, with the
// database's own text, and leaves the tree and its change flag as they were.
// The rename used to show the new name while DEST_TXT kept the old one; the
// others said nothing at all.
enum class Command { Rename, NewDepartment, DepartmentType, PlaceInDest };

struct RefusalCase {
  const char* name;
  Command command;
  const char* trigger;     // makes the database refuse the command's statement
  const char* whatFailed;  // the message's first line (UTF-8)
};

class RefusedStatementTest : public TreeCommandsTest,
                             public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // Selects the node the command works on; a user of department 10 placed
  // under Books for the user's department.
  void Prepare(Command command) {
    // Books is the selected node for the three commands that work on departments. Placing a user
    // needs a user node instead, one whose record names a department other than its parent's.
    if (command != Command::PlaceInDest) {
      s_.Select(books_);
      return;
    }
    moved_ = s_.User(books_, 1, W("Потребител 1"), 10);
    s_.Select(moved_);
  }
  // The command's own input box, then the message, then nothing else.
  void Run(Command command, ScopedScriptedDialogs& dialogs) {
    // The queue is answered in order, so the name comes before the message. Setting the type and
    // placing the user ask for nothing and get just the message.
    if (command == Command::Rename) dialogs->ExpectInput(W("Финанси"));
    if (command == Command::NewDepartment) dialogs->ExpectInput(W("Доставки"));
    dialogs->ExpectMessage();
    switch (command) {
      case Command::Rename:
        cmd_.RenameSelected();
        break;
      case Command::NewDepartment:
        cmd_.AddDepartmentByName();
        break;
      case Command::DepartmentType:
        cmd_.SetDepartmentType(3);
        break;
      case Command::PlaceInDest:
        cmd_.SetUserDepartmentFromTree();
        break;
    }
  }
  // Set for the one command that works on a user; null in the other cases, which the check at the
  // end of the test uses to tell them apart.
  TreeNode* moved_ = nullptr;
};

TEST_P(RefusedStatementTest, ShowsTheReasonAndLeavesTheTree) {
  const RefusalCase& c = GetParam();
  BuildOrg();
  s_.Exec("create exception refused 'refused by the site rule'");
  s_.Exec(c.trigger);
  // Puts the list on row 12, so that the test can check that a refused command leaves the position
  // there.
  ASSERT_TRUE(s_.Lists().LocateDest(12));
  const int rows = s_.Rows("destination_nom");
  Prepare(c.command);
  // Prepare may add a node. The flag, the outline and the selection are therefore taken after it,
  // so that the comparison covers the command alone.
  s_.H().FModified = false;
  const std::string before = testing::Outline(root_);
  TreeNode* selected = s_.H().TV.Selected();
  ScopedScriptedDialogs dialogs;
  Run(c.command, dialogs);
  EXPECT_EQ(dialogs->Pending(), 0u);
  const std::vector<std::string> texts = dialogs->Texts();
  ASSERT_FALSE(texts.empty());
  const std::string& message = texts.back();
  // The message has two parts: the line that says what failed, which must open it, and after a
  // carriage return the error label with the database's own text.
  EXPECT_EQ(message.rfind(W(c.whatFailed), 0), 0u) << Win1251ToUtf8(message);
  EXPECT_NE(message.find("\r" + SError + " : "), std::string::npos);
  EXPECT_NE(message.find("refused by the site rule"), std::string::npos);
  // The statement was refused while the connection still stood, so the message must not speak of a
  // lost connection.
  EXPECT_EQ(message.find(W("Връзката с базата данни е прекъсната")), std::string::npos);
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_EQ(testing::Outline(root_), before);
  EXPECT_EQ(s_.H().TV.Selected(), selected);
  EXPECT_EQ(s_.DestText(12), W("Счетоводство"));
  EXPECT_EQ(s_.Rows("destination_nom"), rows);
  EXPECT_EQ(s_.Lists().CurrentDest(), 12);
  EXPECT_EQ(s_.UserGroup(1), 10);
  if (moved_) {
    EXPECT_EQ(s_.H().Info(moved_).DestId, 10);
  }
}

// Each trigger refuses just the write its command makes. The one for the type uses "is distinct
// from" because DEST_TYPE is null for these departments: in SQL null <> 3 is unknown, so a plain
// comparison would let the update through.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedStatementTest,
    ::testing::Values(
        RefusalCase{"Rename", Command::Rename,
                    "create trigger no_rename for destination_nom before update as begin "
                    "if (new.dest_txt <> old.dest_txt) then exception refused; end",
                    "Името на отдела не е променено; дървото е оставено както беше."},
        RefusalCase{"NewDepartment", Command::NewDepartment,
                    "create trigger no_insert for destination_nom before insert as begin "
                    "exception refused; end",
                    "Новият отдел не е създаден; дървото е оставено както беше."},
        RefusalCase{"DepartmentType", Command::DepartmentType,
                    "create trigger no_type for destination_nom before update as begin "
                    "if (new.dest_type is distinct from old.dest_type) then exception refused; "
                    "end",
                    "Видът на отдела не е променен."},
        RefusalCase{"PlaceInDest", Command::PlaceInDest,
                    "create trigger no_move for resolutors_nom before update as begin "
                    "if (new.res_group <> old.res_group) then exception refused; end",
                    "Отделът на потребителя не е записан в базата данни."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- new department --------------------------------------------------------

TEST_F(TreeCommandsTest, NewDepartmentIsInsertedAndAddedUnderTheSelectedNode) {
  // The trigger below skips rows named 'other'. Without that check its own insert would fire it
  // again, and so on without end.
  BuildOrg();
  // Stands for a second workstation that inserts a department at the same
  // moment: max(DEST_ID) would name that one.
  s_.Exec(
      "create trigger other_station for destination_nom after insert as begin "
      "if (new.dest_txt <> 'other') then "
      "insert into destination_nom (dest_id, dest_txt) values (new.dest_id + 100, 'other'); end");
  ScopedScriptedDialogs dialogs;
  s_.Select(u5_);  // a user: the department goes to its parent
  dialogs->ExpectInput(W("Логистика"), SDepartmentName);
  cmd_.AddDepartmentByName();
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_EQ(dialogs->Shown()[0].caption, SDepartmentName + " ");
  // The box starts with the caption of the selected node, a user here, although the department
  // will hang under that user's parent.
  EXPECT_EQ(dialogs->Shown()[0].initial, W("Потребител 5"));

  // Looked up by name, since the highest DEST_ID now belongs to the row the trigger added, 100
  // above this one. The id found here is then compared with the node's record and with the list's
  // current row.
  const std::string id =
      s_.Scalar("select dest_id from destination_nom where dest_txt = '" + W("Логистика") + "'");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(s_.DestState(std::stoi(id)), "T");
  TreeNode* added = s_.H().TV.Selected();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Parent(), books_);
  EXPECT_EQ(added->Text(), W("Логистика"));
  EXPECT_EQ(added->ImageIndex(), NodeImage::Department);
  EXPECT_EQ(s_.H().Info(added).DestId, std::stoi(id));
  EXPECT_EQ(s_.Lists().CurrentDest(), std::stoi(id));
  EXPECT_TRUE(s_.H().FModified);
}

// Before, the department was inserted first and the tree refused it after:
// a row in DESTINATION_NOM that never reached the hierarchy.
TEST_F(TreeCommandsTest, NewDepartmentWhereTheTreeIsFullCreatesNothing) {
  TreeNode* root = s_.AddRoot("Org");
  TreeNode* full = s_.Group(root, "full");
  for (int i = 0; i < kMaxChildren; ++i) s_.Group(full, "c");
  ScopedScriptedDialogs dialogs;
  s_.Select(full);
  // The name is asked first and the refusal follows, so the limit is checked between the answer
  // and the insert. The count of 0 at the end shows that no row was left behind.
  dialogs->ExpectInput(W("Логистика"), SDepartmentName);
  dialogs->ExpectMessage(SNoMoreNodes + " !!!");
  cmd_.AddDepartmentByName();
  EXPECT_EQ(dialogs->Pending(), 0u);
  EXPECT_EQ(full->Count(), kMaxChildren);
  EXPECT_EQ(
      s_.Scalar("select count(*) from destination_nom where dest_txt = '" + W("Логистика") + "'"),
      "0");
}

TEST_F(TreeCommandsTest, NewDepartmentOfAKnownNameSelectsTheExistingOne) {
  BuildOrg();
  s_.AddDepartment(13, W("Отдел \"Връзки\""));
  s_.AddDepartment(14, W("Архив"), "F");
  // Opened again, because two departments were added after BuildOrg had opened the lists.
  s_.Lists().Open();
  struct Case {
    const char* answer;
    TreeNode* selected;  // afterwards
    int listRow;         // Dest_TBL's current DEST_ID afterwards
  };
  ASSERT_TRUE(s_.Lists().LocateDest(10));
  // The cases run in this order and the list's position carries over: it moves to 12, stays there,
  // moves to 13, and the inactive department leaves it at 13. The selection, by contrast, is set
  // back to the group before each case.
  const Case cases[] = {
      {"счетоводство", books_, 12},           // letters in another case
      {"С-ч.е:т;о?в о/д'ство!", books_, 12},  // only what ClearStr drops
      {"отдел връзки", team_, 13},            // found, not in the tree: selection stays
      {"АРХИВ", team_, 13},                   // inactive: nothing moves
  };
  const int rows = s_.Rows("destination_nom");
  const int count = s_.H().TV.Count();
  for (const Case& c : cases) {
    ScopedScriptedDialogs dialogs;
    s_.Select(team_);
    dialogs->ExpectInput(W(c.answer));
    cmd_.AddDepartmentByName();
    EXPECT_EQ(s_.H().TV.Selected(), c.selected) << c.answer;
    EXPECT_EQ(s_.Lists().CurrentDest(), c.listRow) << c.answer;
  }
  EXPECT_EQ(s_.Rows("destination_nom"), rows);
  EXPECT_EQ(s_.H().TV.Count(), count);
  EXPECT_FALSE(s_.H().FModified);
}

// Cancel used to hand back the default text: the new department was looked
// up (and the selection moved) or even created under the selected node's
// caption, and a rename ran with the unchanged caption.
TEST_F(TreeCommandsTest, CancelledInputsDoNothing) {
  BuildOrg();
  // The two captions cover both outcomes of taking the default text for an answer: this one
  // matches a department and would move the selection, while the next matches none and would
  // create a row.
  TreeNode* twin = s_.Dept(team_, 12, W("Счетоводство"));
  TreeNode* fresh = s_.Group(team_, W("Нов отдел"));  // a caption no department has
  s_.H().FModified = false;
  ASSERT_TRUE(s_.Lists().LocateDest(10));
  s_.Data().WQ.SetSQL("select 1 from rdb$database");  // what stays if nothing runs
  const std::string before = testing::Outline(root_);
  // Pointers to member functions, so that each command runs against both nodes, with its own
  // script and the selection set afresh.
  void (TreeCommands::*const commands[])() = {&TreeCommands::AddDepartmentByName,
                                              &TreeCommands::RenameSelected,
                                              &TreeCommands::AddVirtualGroup};
  for (TreeNode* node : {twin, fresh}) {
    for (auto command : commands) {
      ScopedScriptedDialogs dialogs;
      s_.Select(node);
      dialogs->ExpectInput(std::nullopt);
      (cmd_.*command)();
      EXPECT_EQ(s_.H().TV.Selected(), node) << node->Text();
    }
  }
  EXPECT_EQ(testing::Outline(root_), before);
  EXPECT_EQ(s_.Rows("destination_nom"), 3);
  EXPECT_EQ(s_.Data().WQ.SQL(), "select 1 from rdb$database");
  EXPECT_EQ(s_.Lists().CurrentDest(), 10);
  EXPECT_EQ(s_.Lists().destReopened, 0);
  EXPECT_FALSE(s_.H().FModified);
}

// ---- chief -----------------------------------------------------------------

TEST_F(TreeCommandsTest, ChiefCommandCallsTheProcedureAndMarksTheNode) {
  BuildOrg();
  s_.Exec("update resolutors_nom set res_chef = 'T' where res_id = 5");
  // User 6 sits in the virtual group, so the group number passed to the procedure has to come from
  // the node's record, not from its parent.
  TreeNode* u6 = team_->Child(0);
  // The procedure is replaced below by one that logs its arguments here, which makes them readable
  // after the call.
  s_.Exec("create table chef_calls (r_id integer, r_group integer, userid integer, cd integer)");
  s_.Exec(
      "create or alter procedure change_chef (r_id integer, r_group integer, userid integer, "
      "compdesc integer) as begin "
      "insert into chef_calls values (:r_id, :r_group, :userid, :compdesc); "
      "update resolutors_nom set res_chef = 'F' where res_group = :r_group; "
      "update resolutors_nom set res_chef = 'T' where res_id = :r_id; end");
  ScopedScriptedDialogs dialogs;
  s_.Select(u6);
  cmd_.MakeSelectedUserChief();
  EXPECT_TRUE(s_.H().Info(u6).IsChief);
  // The mark is written to the database by the procedure at once, so the tree has nothing new to
  // save.
  EXPECT_FALSE(s_.H().FModified);
  // The first two values are the user's id and the department of the node's record. Department 12
  // is what takes the mark from user 5 in the update.
  EXPECT_EQ(s_.Scalar("select r_id || ' ' || r_group || ' ' || userid || ' ' || cd "
                      "from chef_calls"),
            "6 12 0 7");
  EXPECT_EQ(s_.Scalar("select res_chef from resolutors_nom where res_id = 5"), "F");
  EXPECT_EQ(s_.Scalar("select res_chef from resolutors_nom where res_id = 6"), "T");

  s_.Select(books_);  // only for a user node
  cmd_.MakeSelectedUserChief();
  // Still one logged call: a department node must not reach the procedure.
  EXPECT_EQ(s_.Rows("chef_calls"), 1);
}

TEST_F(TreeCommandsTest, ChiefCommandShowsTheManagersErrorWhenTheProcedureFails) {
  BuildOrg();
  s_.Exec("create exception chef_refused 'The chief stays'");
  s_.Exec(
      "create or alter procedure change_chef (r_id integer, r_group integer, userid integer, "
      "compdesc integer) as begin exception chef_refused; end");
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectMessage();
  s_.Select(u1_);
  cmd_.MakeSelectedUserChief();
  ASSERT_EQ(dialogs->Texts().size(), 1u);
  const std::string shown = dialogs->Texts()[0];
  const std::string& error = s_.Data().DBMan->LastError;
  // The message consists of the fixed text and the manager's error, with nothing between or after
  // them.
  EXPECT_EQ(shown, kChiefError + error);
  EXPECT_NE(error.find("The chief stays"), std::string::npos) << error;
  EXPECT_FALSE(s_.H().Info(u1_).IsChief);
}

TEST_F(TreeCommandsTest, ChiefCommandShowsTheErrorWhenTheProcedureIsMissing) {
  BuildOrg();
  s_.Exec("drop procedure change_chef");
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectMessage();
  s_.Select(u1_);
  cmd_.MakeSelectedUserChief();
  ASSERT_EQ(dialogs->Texts().size(), 1u);
  EXPECT_EQ(dialogs->Texts()[0], kChiefError + s_.Data().DBMan->LastError);
  // The name is written in capitals because Firebird stores unquoted identifiers that way.
  EXPECT_NE(s_.Data().DBMan->LastError.find("CHANGE_CHEF"), std::string::npos)
      << s_.Data().DBMan->LastError;
  EXPECT_FALSE(s_.H().Info(u1_).IsChief);
}

// The chief marks of the tree's user nodes in pre-order ("1T 2F …"), and
// RES_CHEF of the same users in the same order.
std::string TreeChiefs(const Hierarchy& h) {
  std::string out;
  // Items() runs through the nodes in pre-order, so a user with two nodes appears twice, each time
  // with that node's own mark. The inactive user's node is listed too.
  for (const TreeNode* n : h.TV.Items())
    if (IsUser(n))
      out += (out.empty() ? "" : " ") + std::to_string(h.Info(n).ResId) +
             (h.Info(n).IsChief ? "T" : "F");
  return out;
}
std::string RowChiefs(EditorSession& s) {
  std::string out;
  for (const TreeNode* n : s.H().TV.Items()) {
    if (!IsUser(n)) continue;
    const std::string id = std::to_string(s.H().Info(n).ResId);
    // Anything but "T", a null column included, counts as F, so this text can be compared directly
    // with the one from TreeChiefs.
    out +=
        (out.empty() ? "" : " ") + id +
        (s.Scalar("select res_chef from resolutors_nom where res_id = " + id) == "T" ? "T" : "F");
  }
  return out;
}

// Regression: the procedure cleared the replaced chief's RES_CHEF, but every
// node of that user kept IsChief until the next load, so the tree had two
// chiefs. The undo step heard from the command gives the marks back as the
// rows get theirs, and its redo takes them again.
TEST_F(TreeCommandsTest, AReplacedChiefLosesTheMarkOnEveryNodeAndTheUndoGivesItBack) {
  BuildOrg();
  s_.Exec("update resolutors_nom set res_chef = 'T' where res_id in (2, 5)");
  TreeNode* again = s_.User(team_, 2, W("Потребител 2"), 10);  // user 2 in a second place
  // The nodes were built without chief marks, so they are set by hand to agree with the rows
  // updated above. User 2 has two nodes and needs the mark on both.
  for (TreeNode* n : {sales_->Child(1), again, u5_}) s_.H().Info(n).IsChief = true;
  // Follows the tree in pre-order: users 1, 2, 3 and 4 in Sales, 5 in Books, then 6 and the second
  // node of user 2 in Team.
  const std::string before = "1F 2T 3F 4F 5T 6F 2T";
  ASSERT_EQ(TreeChiefs(s_.H()), before);
  ASSERT_EQ(RowChiefs(s_), before);
  ScopedScriptedDialogs dialogs;
  const WrittenMark mark = MarkOf(s_.Lists().written);
  s_.Select(u1_);
  std::optional<TreeEdit> edit;
  {
    // Has to exist before the command, to hear what it changes, and is read before it goes out of
    // scope. The edit is declared outside the block because it is needed after that.
    const CommandFamilies heard(s_.H());
    cmd_.MakeSelectedUserChief();
    edit = TreeEdit::Of(heard, s_.H());
  }
  const std::string after = "1T 2F 3F 4F 5T 6F 2F";  // the other department's chief stays
  EXPECT_EQ(TreeChiefs(s_.H()), after);
  EXPECT_EQ(RowChiefs(s_), after);
  ASSERT_TRUE(edit.has_value()) << "the command changed records the step must hold";
  const std::vector<WrittenValue> values = WrittenSince(s_.Lists().written, mark).Values;
  // The undo has two halves: the edit gives the nodes their marks back, and WriteValuesBack does
  // the same for the rows. Comparing both texts after each step shows that the halves agree.
  edit->Undo(s_.H());
  ASSERT_TRUE(WriteValuesBack(s_.Data().WQ, values, true));
  EXPECT_EQ(TreeChiefs(s_.H()), before);
  EXPECT_EQ(RowChiefs(s_), before);
  edit->Redo(s_.H());
  ASSERT_TRUE(WriteValuesBack(s_.Data().WQ, values, false));
  EXPECT_EQ(TreeChiefs(s_.H()), after);
  EXPECT_EQ(RowChiefs(s_), after);
  EXPECT_TRUE(dialogs->Shown().empty());
}

// ---- the user's department and the department type -------------------------

TEST_F(TreeCommandsTest, PlaceInDestWritesTheParentsDepartment) {
  BuildOrg();
  // A second node of user 2, directly under the root, while the record says department 10.
  TreeNode* atRoot = s_.User(root_, 2, W("Потребител 2"), 10);
  s_.H().FModified = false;
  ScopedScriptedDialogs dialogs;
  s_.Select(u5_);
  // The node's record already names department 12, so without this change a missing write would go
  // unnoticed. The 99 in the row must be replaced by 12.
  s_.Exec("update resolutors_nom set res_group = 99 where res_id = 5");
  cmd_.SetUserDepartmentFromTree();
  EXPECT_EQ(s_.UserGroup(5), 12);
  s_.Select(atRoot);
  cmd_.SetUserDepartmentFromTree();
  // The root stands for no department: the user gets group 0, and the record takes the root's
  // caption as the department's name.
  EXPECT_EQ(s_.UserGroup(2), 0);
  EXPECT_EQ(s_.H().Info(atRoot).DestId, 0);
  EXPECT_EQ(s_.H().Info(atRoot).DestName, W("Организация"));
  EXPECT_FALSE(s_.H().FModified);
  EXPECT_EQ(s_.Lists().usersReopened, 0);
}

TEST_F(TreeCommandsTest, PlaceInDestUnderAVirtualGroupOnlyTellsSo) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectMessage(W("избраният потребител се намира във виртуален отдел !"));
  TreeNode* u6 = team_->Child(0);
  s_.Select(u6);
  cmd_.SetUserDepartmentFromTree();
  // Row and record keep department 12, since a virtual group has no id that could be written.
  EXPECT_EQ(s_.UserGroup(6), 12);
  EXPECT_EQ(s_.H().Info(u6).DestId, 12);
}

TEST_F(TreeCommandsTest, PlaceInDestChangesTheRecordOnlyWhenTheStatementSucceeds) {
  BuildOrg();
  s_.Exec("create exception no_move 'no'");
  s_.Exec(
      "create trigger keep_group for resolutors_nom before update as begin "
      "if (new.res_group <> old.res_group) then exception no_move; end");
  TreeNode* moved = s_.User(books_, 1, W("Потребител 1"), 10);
  ScopedScriptedDialogs dialogs;
  s_.Select(moved);
  dialogs->ExpectMessage();
  cmd_.SetUserDepartmentFromTree();
  // The record is checked together with the row. Were it changed before the statement ran, the
  // node would say 12 while the table still says 10.
  EXPECT_EQ(s_.UserGroup(1), 10);
  EXPECT_EQ(s_.H().Info(moved).DestId, 10);

  TreeNode* inactive = sales_->Child(3);
  ASSERT_EQ(inactive->ImageIndex(), NodeImage::InactiveUser);
  // With the trigger gone, a statement would now succeed, so it is the node's kind and not the
  // database that has to stop the command.
  s_.Exec("drop trigger keep_group");
  s_.Select(inactive);  // only for an active user node
  // A value that no department has. Had the command run, it would have put the parent's 10 here.
  s_.H().Info(inactive).DestId = 55;
  cmd_.SetUserDepartmentFromTree();
  EXPECT_EQ(s_.H().Info(inactive).DestId, 55);
}

TEST_F(TreeCommandsTest, DepartmentTypeIsWrittenThroughTheManager) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  s_.Select(north_);
  cmd_.SetDepartmentType(3);
  EXPECT_EQ(s_.Scalar("select dest_type from destination_nom where dest_id = 11"), "3");
  // The statement takes both values as parameters, so its text stays the same for every type and
  // department.
  EXPECT_EQ(s_.Data().DBMan->GetDSSql("wq"),
            "update destination_nom set dest_type = :to where dest_id = :id");
  s_.Select(team_);
  // Type 4 differs from the 3 written before, so a count of 0 for it shows that the virtual group
  // caused no write at all.
  cmd_.SetDepartmentType(4);
  EXPECT_EQ(s_.Scalar("select count(*) from destination_nom where dest_type = 4"), "0");
  EXPECT_FALSE(s_.H().FModified);
}

// ---- hostile names ---------------------------------------------------------

// Counts the rows of every table of the database.
std::vector<std::pair<std::string, int>> TableRows(EditorSession& s) {
  // Reads the table names from the system tables, leaving out system tables and views. The names
  // are trimmed because the column pads them with blanks, and sorted so that two results can be
  // compared entry by entry.
  Query tables(s.Db());
  tables.SetSQL(
      "select trim(rdb$relation_name) from rdb$relations "
      "where rdb$system_flag = 0 and rdb$view_blr is null order by 1");
  tables.Open();
  std::vector<std::pair<std::string, int>> out;
  for (tables.First(); !tables.Eof(); tables.Next()) {
    const std::string name = tables.Fields(0).AsString();
    out.emplace_back(name, s.Rows(name));
  }
  return out;
}

TEST_F(TreeCommandsTest, NamesWithQuotesAndCommentsStayNames) {
  BuildOrg();
  const std::vector<std::string> names = {
      "A\"; delete from resolutors_nom; --",
      "B' or '1'='1",
      "C\") or (1=1) --",
      "D\"\" %s %d; drop table igroup; -- \"",
  };
  // Each name goes three ways: typed as a new department, stored by a rename, and typed again to
  // be looked up. After every step the row counts of all tables are compared, so a name that acted
  // as SQL would show.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto before = TableRows(s_);
    ScopedScriptedDialogs dialogs;
    s_.Select(team_);
    dialogs->ExpectInput(name);
    cmd_.AddDepartmentByName();
    auto after = TableRows(s_);
    const std::string id = s_.Scalar("select max(dest_id) from destination_nom");
    EXPECT_EQ(s_.DestText(std::stoi(id)), name);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      // The one table that may grow is DESTINATION_NOM, by the one new row; all others must keep
      // their counts.
      const int grown = after[i].first == "DESTINATION_NOM" ? 1 : 0;
      EXPECT_EQ(after[i].second, before[i].second + grown) << after[i].first;
    }
    TreeNode* added = s_.H().TV.Selected();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Text(), name);

    // Renamed to the next hostile name, then looked up again by it.
    const std::string renamed = name + "'\"";
    dialogs->ExpectInput(renamed);
    cmd_.RenameSelected();
    EXPECT_EQ(s_.DestText(std::stoi(id)), renamed);
    EXPECT_EQ(TableRows(s_), after);
    // Typed again as a new department, the name has to be found: the selection jumps from the root
    // to the existing node and no table grows.
    dialogs->ExpectInput(renamed);
    s_.Select(root_);
    cmd_.AddDepartmentByName();
    EXPECT_EQ(s_.H().TV.Selected(), added);
    EXPECT_EQ(TableRows(s_), after);
  }
  EXPECT_EQ(s_.UserState(1), "T");
}

// ---- undo of the values written at once ------------------------------------

// A command that writes one column of a row at once: the chief mark, a
// user's department (from the tree or by placing the user), a department's
// type. Each keeps the values before and after; written back, the rows are
// as before the command, written again as after it.
enum class ValueCommand { Chief, UserDepartment, PlaceUser, DepartmentType, TypeFromNull };

// One command with its expected rows: the query in rows is run before the command, after it, after
// the undo and after the redo, and must give before, after, before and after.
struct ValueCase {
  const char* name;
  ValueCommand command;
  const char* rows;    // the columns the command writes, as one text
  const char* before;  // rows before the command
  const char* after;
  WrittenColumn column;
  // The chief command keeps two entries, one for the user who loses the mark and one for the user
  // who gains it; the others change a single row.
  std::size_t values;  // entries kept
};

class UndoValueTest : public TreeCommandsTest, public ::testing::WithParamInterface<ValueCase> {
 protected:
  // User 2 is the chief of Продажби; Счетоводство is of type 1.
  void Arrange(ValueCommand command) {
    // Two commands need a row prepared so that there is an old value to return to. TypeFromNull
    // gets nothing, because its department must start with a null type.
    if (command == ValueCommand::Chief)
      s_.Exec("update resolutors_nom set res_chef = 'T' where res_id = 2");
    if (command == ValueCommand::DepartmentType)
      s_.Exec("update destination_nom set dest_type = 1 where dest_id = 12");
  }
  void Run(ValueCommand command) {
    switch (command) {
      case ValueCommand::Chief:
        s_.Select(u1_);
        cmd_.MakeSelectedUserChief();
        break;
      case ValueCommand::UserDepartment:  // user 1 of Продажби stands under Счетоводство
        // Adds a node for user 1 under Books and selects it at once; the record says 10 and the
        // parent 12, so the command has something to write.
        s_.Select(s_.User(books_, 1, W("Потребител 1"), 10));
        cmd_.SetUserDepartmentFromTree();
        break;
      case ValueCommand::PlaceUser:  // user 3 of Север placed under Счетоводство
        s_.Select(books_);
        // Placing a user belongs to DragDrop and not to TreeCommands. It is built from the same
        // session parts, so its write lands in the same log.
        DragDrop(s_.Parts()).PlaceUser(3, W("Потребител 3"));
        break;
      case ValueCommand::DepartmentType:
      case ValueCommand::TypeFromNull:
        s_.Select(books_);
        cmd_.SetDepartmentType(3);
        break;
    }
  }
};

TEST_P(UndoValueTest, WritesTheRowBackAndAgain) {
  const ValueCase& c = GetParam();
  BuildOrg();
  // Taken before Arrange, which writes with plain statements. These must not appear in the log,
  // and the number of values checked below would show it.
  const WrittenMark mark = MarkOf(s_.Lists().written);
  ScopedScriptedDialogs dialogs;
  const auto rows = [&] { return s_.Scalar(c.rows); };
  Arrange(c.command);
  // Makes sure that the start is as the case describes; otherwise a match after the undo would
  // prove nothing.
  ASSERT_EQ(rows(), c.before);
  Run(c.command);
  ASSERT_EQ(rows(), c.after);
  const std::vector<WrittenValue> values = WrittenSince(s_.Lists().written, mark).Values;
  ASSERT_EQ(values.size(), c.values);
  for (const WrittenValue& v : values) EXPECT_EQ(v.Column, c.column);
  ASSERT_TRUE(WriteValuesBack(s_.Data().WQ, values, true));
  EXPECT_EQ(rows(), c.before);
  ASSERT_TRUE(WriteValuesBack(s_.Data().WQ, values, false));
  EXPECT_EQ(rows(), c.after);
  EXPECT_EQ(dialogs->Pending(), 0u);
  EXPECT_TRUE(dialogs->Shown().empty());
}

// Each query folds its rows into one text. For the chiefs, "FT" means user 1 without and user 2
// with the mark. The coalesce turns a null type into "none", so the undo has to restore the null
// itself.
INSTANTIATE_TEST_SUITE_P(
    Commands, UndoValueTest,
    ::testing::Values(
        ValueCase{"Chief", ValueCommand::Chief,
                  "select list(res_chef, '') from (select res_chef from resolutors_nom "
                  "where res_id in (1, 2) order by res_id)",
                  "FT", "TF", WrittenColumn::Chief, 2},
        ValueCase{"UserDepartment", ValueCommand::UserDepartment,
                  "select res_group from resolutors_nom where res_id = 1", "10", "12",
                  WrittenColumn::UserDepartment, 1},
        ValueCase{"PlaceUser", ValueCommand::PlaceUser,
                  "select res_group from resolutors_nom where res_id = 3", "11", "12",
                  WrittenColumn::UserDepartment, 1},
        ValueCase{"DepartmentType", ValueCommand::DepartmentType,
                  "select dest_type from destination_nom where dest_id = 12", "1", "3",
                  WrittenColumn::DepartmentType, 1},
        ValueCase{"TypeFromNull", ValueCommand::TypeFromNull,
                  "select coalesce(dest_type, 'none') from destination_nom where dest_id = 12",
                  "none", "3", WrittenColumn::DepartmentType, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The undo writes a value back only where the row still holds what the
// command left: a department another workstation gave the user meanwhile
// stays, and the other rows of the step are written back all the same.
TEST_F(TreeCommandsTest, ValuesChangedElsewhereAreNotWrittenBack) {
  BuildOrg();
  const WrittenMark mark = MarkOf(s_.Lists().written);
  ScopedScriptedDialogs dialogs;
  s_.Select(s_.User(books_, 1, W("Потребител 1"), 10));
  cmd_.SetUserDepartmentFromTree();
  s_.Select(books_);
  DragDrop(s_.Parts()).PlaceUser(3, W("Потребител 3"));
  ASSERT_EQ(s_.UserGroup(1), 12);
  ASSERT_EQ(s_.UserGroup(3), 12);
  // Stands for the other workstation: the command left 12 in this row, and now it holds 11.
  s_.Exec("update resolutors_nom set res_group = 11 where res_id = 1");
  const std::vector<WrittenValue> values = WrittenSince(s_.Lists().written, mark).Values;
  // Filled beforehand to show that the function replaces the list's contents and does not add to
  // them.
  std::vector<std::string> kept{"stale"};
  // User 1's row holds 11 instead of the 12 the command left, so it is skipped and named in kept.
  // User 3's row still holds 12 and goes back to 11. The result is true all the same, since a
  // skipped row is no failure.
  ASSERT_TRUE(WriteValuesBack(s_.Data().WQ, values, true, &kept));
  EXPECT_EQ(s_.UserGroup(1), 11);
  EXPECT_EQ(s_.UserGroup(3), 11);
  EXPECT_EQ(kept, std::vector<std::string>{W("Потребител 1")});
  EXPECT_EQ(Win1251ToUtf8(KeptElsewhereText(kept)),
            " Променени междувременно другаде и оставени така: \"Потребител 1\".");
  // Redone, the row kept elsewhere is left again; the other takes the new value.
  ASSERT_TRUE(WriteValuesBack(s_.Data().WQ, values, false, &kept));
  // The redo compares with the value before the command: user 1 would need 10 but has 11 and is
  // skipped again, while user 3 has 11 and goes to 12.
  EXPECT_EQ(s_.UserGroup(1), 11);
  EXPECT_EQ(s_.UserGroup(3), 12);
  EXPECT_EQ(kept, std::vector<std::string>{W("Потребител 1")});
  EXPECT_TRUE(KeptElsewhereText({}).empty());
}

// A refused write back is shown and writes none of the step's rows.
TEST_F(TreeCommandsTest, ARefusedValueWriteBackWritesNoRow) {
  BuildOrg();
  ScopedScriptedDialogs dialogs;
  s_.Exec("update resolutors_nom set res_chef = 'T' where res_id = 2");
  s_.Select(u1_);
  cmd_.MakeSelectedUserChief();
  s_.Exec("create exception refused 'refused by the site rule'");
  // Refuses any update of user 2 and none of user 1. Since user 1 still has the mark afterwards,
  // the two rows were written back together or not at all.
  s_.Exec(
      "create trigger no_chief_back for resolutors_nom before update as begin "
      "if (new.res_id = 2) then exception refused; end");
  dialogs->ExpectMessage();
  EXPECT_FALSE(WriteValuesBack(s_.Data().WQ, s_.Lists().written.Values, true));
  EXPECT_NE(dialogs->Texts().back().find("refused by the site rule"), std::string::npos);
  EXPECT_EQ(s_.Scalar("select res_chef from resolutors_nom where res_id = 1"), "T");
  EXPECT_EQ(s_.Scalar("select res_chef from resolutors_nom where res_id = 2"), "F");
}

TEST(WrittenChangesParts, ValuesAreListedByKindWithTheirNames) {
  WrittenChanges c;
  c.MovedUsers = {"m"};
  // An entry holds the column, the row's id, the value before, the value after and the name. Chief
  // marks are 0 and 1, and nullopt is a column that was null before the command.
  c.Values = {{WrittenColumn::Chief, 1, 0, 1, "a"},
              {WrittenColumn::Chief, 2, 1, 0, "b"},
              {WrittenColumn::UserDepartment, 3, 10, 12, "c"},
              {WrittenColumn::DepartmentType, 12, std::nullopt, 3, "d"}};
  const std::vector<WrittenGroup> groups = WrittenGroups(c);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(Win1251ToUtf8(groups[0].Title), "Потребители с променен отдел (2)");
  // Moved users come from two sources, the MovedUsers list and the values of the department
  // column, and are joined in one group with the list's names first.
  EXPECT_EQ(groups[0].Names, (std::vector<std::string>{"m", "c"}));
  EXPECT_EQ(Win1251ToUtf8(groups[1].Title), "Потребители с променена отметка за шеф (2)");
  EXPECT_EQ(groups[1].Names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Win1251ToUtf8(groups[2].Title), "Отдели с променен вид (1)");
  EXPECT_EQ(Win1251ToUtf8(WrittenChangesText(c)),
            "Потребителите с променен отдел остават в новия си отдел: \"m\", \"c\".\r\n"
            "Потребителите с променена отметка за шеф остават с нея: \"a\", \"b\".\r\n"
            "Отделите с променен вид остават с новия си вид: \"d\".");
  // The close question's list follows an undo and a redo.
  const WrittenMark mark = MarkOf(c);
  WrittenChanges step;
  step.Values = {{WrittenColumn::DepartmentType, 12, 3, 4, "d"}};
  // The step touches department 12, which already has an entry. Appending keeps both entries, and
  // withdrawing removes the one that goes from 3 to 4, so the four original values remain.
  AppendWritten(c, step);
  EXPECT_EQ(WrittenSince(c, mark).Values, step.Values);
  WithdrawWritten(c, step);
  EXPECT_EQ(c.Values.size(), 4u);
  // A default mark stands at the start of the log, so WrittenSince returns everything and
  // withdrawing that empties all kinds, MovedUsers included.
  WithdrawWritten(c, WrittenSince(c, {}));
  EXPECT_TRUE(c.Empty());
}

// Regression: a user made chief and replaced by a later chief command was
// named twice, and the review counted two users.
TEST(WrittenChangesParts, AUserWrittenTwiceIsNamedAndCountedOnce) {
  WrittenChanges c;
  // User 5 has two chief entries, one gained and one lost. Four entries thus give three names, in
  // the order of first appearance: 5, 3, 6.
  c.Values = {{WrittenColumn::Chief, 5, 0, 1, W("Лилия")},
              {WrittenColumn::Chief, 3, 1, 0, W("Емилия")},
              {WrittenColumn::Chief, 6, 0, 1, W("Тодор")},
              {WrittenColumn::Chief, 5, 1, 0, W("Лилия")},
              {WrittenColumn::UserDepartment, 5, 2, 3, W("Лилия")}};
  const std::vector<WrittenGroup> groups = WrittenGroups(c);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(Win1251ToUtf8(groups[1].Title), "Потребители с променена отметка за шеф (3)");
  EXPECT_EQ(groups[1].Names, (std::vector<std::string>{W("Лилия"), W("Емилия"), W("Тодор")}));
  // Names are merged within a kind and not across kinds, so the same user is listed again under
  // the changed department.
  EXPECT_EQ(groups[0].Names, std::vector<std::string>{W("Лилия")});
  EXPECT_NE(Win1251ToUtf8(WrittenChangesText(c)).find("\"Лилия\", \"Емилия\", \"Тодор\"."),
            std::string::npos)
      << Win1251ToUtf8(WrittenChangesText(c));
}

}  // namespace
}  // namespace orgtree
