/*
 * Drives the hierarchy editor window against a fresh database and checks what it shows, what it
 * writes and what it asks. A fixture connects the data module, fills small tables and reads them
 * back; dialogs are answered from a script queued before the action that raises them. Tests either
 * build the window directly and call its handlers, or go through SetNewUser, whose modal loop is
 * entered with a callback already queued to act on the window. Stored rows tell the outcomes
 * apart: the sample hierarchy uses ids from 101 up, while a save renumbers from 1.
 */
#include "editor/ui/treeset.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/fresh_database.h"
#include "common/scripted_dialogs.h"
#include "common/table_rows.h"
#include "common/temp_dir.h"
#include "data/db_man.h"
#include "editor/core/save_guard.h"
#include "editor/core/tree_store.h"
#include "editor/ui/editor.h"
#include "editor/ui/list_models.h"
#include "editor/ui/tree_model.h"
#include "hierarchy/tree_node_kind.h"
#include "schema/schema.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/widgets/menu.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

using testing::DialogKind;

// Database text, tree captions and dialog texts are Windows-1251, while the literals here are
// UTF-8, so a literal compared with one of those goes through W first. Widget texts are QStrings
// and use U instead.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Held in UTF-8, so it needs W before it is compared with a dialog's text.
const char* const kCloseQuestion = "Направените промени ще бъдат загубени! Сигурни ли сте ?";

// Shared fixture: one connected data module per test, helpers that write rows without going
// through the editor, and helpers that read tables and widgets back in a comparable form.
class EditorTest : public ::testing::Test {
 protected:
  // The connection is opened before the tBDEMan is built over the same db_data, so the window's
  // constructor finds a session ready to query.
  void SetUp() override {
    DM = std::make_unique<TDM>();
    fresh_.Connect(DM->db_data);
    DM->DBMan = std::make_unique<tBDEMan>(DM->db_data);
  }
  // The hooks and DM outlive a test object, so both are cleared here: a hook left installed would
  // run on the next test's window. DM goes while fresh_ still exists, since members are destroyed
  // after TearDown.
  void TearDown() override {
    SetEditorHooks({});
    DM.reset();
  }

  // Values are bound by position, not by name: the first value goes to the first parameter of the
  // statement, so the list must follow the order of the placeholders.
  void Exec(const std::string& sql, const std::vector<Value>& values = {}) {
    Query q(DM->db_data);
    q.SetSQL(sql);
    for (std::size_t i = 0; i < values.size(); ++i)
      q.Parameters()[static_cast<int>(i)].Val = values[i];
    q.ExecSQL();
  }
  // The type is left out on purpose of the column list, so tests that need DEST_TYPE set it with
  // an update of their own.
  void Department(int id, const char* name, bool active = true) {
    Exec("insert into DESTINATION_NOM (DEST_ID, DEST_TXT, DEST_STATE) values (:i, :t, :s)",
         {id, W(name), active ? "T" : "F"});
  }
  void User(int id, const char* name, int group, bool active = true) {
    Exec(
        "insert into RESOLUTORS_NOM (RES_ID, RES_TXT, RES_STATE, RES_GROUP) values (:i, :t, :s, "
        ":g)",
        {id, W(name), active ? "T" : "F", group});
  }
  // A node's key is its parent's key plus one character: "###&#" lies under "###&", which lies
  // under the root "###". Siblings follow the order of that last character, so "####" comes before
  // "###&" and "###(". The depth must agree with the key; only the caption is converted to
  // Windows-1251.
  void Node(int igId, const std::string& key, int resId, int destId, const char* type,
            const char* caption, int depth) {
    Exec(
        "insert into IGROUP (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
        "values (:a, :b, :c, :d, :e, :f, :g)",
        {igId, key, resId, destId, type, W(caption), depth});
  }

  // Two active departments and an inactive one; four active users and an
  // inactive one; a hierarchy stored with ids no save would give.
  void SmallOrganisation() {
    // Names are chosen so that alphabetical order differs from id order: department 20 sorts
    // before 10, and user 5 before user 3. A list that came out in id order would fail the tests.
    Department(10, "Счетоводство");
    Department(20, "Администрация");
    Department(30, "Архив", false);
    User(1, "Иван Петров", 10);
    User(2, "Мария Иванова", 10);
    User(3, "Георги Георгиев", 20);
    User(4, "Борис Неактивен", 10, false);
    User(5, "Ана Стоянова", 20);
    Node(101, "###", 0, 0, "G", "Организация", 0);
    Node(102, "####", 0, 20, "G", "Администрация", 1);
    Node(103, "#####", 3, 20, "R", "Георги Георгиев", 2);
    Node(104, "###&", 0, 10, "G", "Счетоводство", 1);
    Node(105, "###&#", 1, 10, "R", "Иван Петров", 2);
    Node(106, "###(", 0, 0, "V", "Група", 1);
  }

  // Reads the first column of each row, in the order the query gives, so a query returning several
  // rows needs its own "order by".
  std::vector<int> Ints(const std::string& sql) {
    Query q(DM->db_data);
    q.SetSQL(sql);
    q.Open();
    std::vector<int> values;
    for (; !q.Eof(); q.Next()) values.push_back(q.Fields(0).AsInteger());
    return values;
  }
  std::vector<int> IgroupIds() { return Ints("select IG_ID from IGROUP order by IG_ID"); }
  // Rows are (parent, node, distance, level). They are sorted here because the query names no
  // order; duplicates stay, so a table filled twice would not compare equal to one filled once.
  std::vector<std::tuple<int, int, int, int>> Nesting() {
    Query q(DM->db_data);
    q.SetSQL("select HNN_PARENTNODEID, HNN_NODEID, HNN_DISTANCE, HNN_LEVEL from HNESTEDNODES");
    q.Open();
    std::vector<std::tuple<int, int, int, int>> rows;
    for (; !q.Eof(); q.Next())
      rows.emplace_back(q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                        q.Fields(3).AsInteger());
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Reads the model rather than the painted rows, so it works on a hidden list and on a window
  // that was never shown.
  static QStringList Shown(const QListView& view) {
    QStringList texts;
    for (int i = 0; i < view.model()->rowCount(); ++i)
      texts << view.model()->index(i, 0).data().toString();
    return texts;
  }
  // Gives nullptr when no node has the caption, which tests use to prove that a node is gone.
  static TreeNode* Find(TtreeSet_f& w, const char* caption) {
    return FindNodeByText(w.H().TV, W(caption));
  }
  // Adds a department node under the root, as the commands do.
  static void AddDepartment(TtreeSet_f& w, int destId, const char* caption) {
    // AddNode places the new node relative to the selection, so the root is selected first. An
    // empty tree would leave nothing to select.
    w.H().TV.SetSelected(w.H().TV.First());
    w.H().AddNode(NodeKind::Department, false, W(caption), W(caption), 0, destId);
  }

  // Runs SetNewUser with inside acting on the window from its modal loop.
  // inside must close the window; if it does not, the test fails and the
  // window is closed for it.
  void RunEditor(int userId, std::function<void(TtreeSet_f&)> inside) {
    // SetNewUser blocks in its modal loop, so the test body has to run from inside it. BeforeExec
    // queues a zero-delay timer, which fires once the loop is running. The lambda holds its own
    // copy of inside because the timer fires after BeforeExec has returned; tests may capture
    // their locals by reference, since this call returns only after the window has closed.
    EditorHooks hooks;
    hooks.BeforeExec = [inside](TtreeSet_f& w) {
      QTimer::singleShot(0, &w, [&w, inside] {
        inside(w);
        // A window still open would keep the modal loop running and hang the whole test program,
        // so the failure is recorded and the loop ended by force.
        if (w.isVisible()) {
          ADD_FAILURE() << "the window stayed open";
          w.done(QDialog::Rejected);
        }
      });
    };
    SetEditorHooks(hooks);
    SetNewUser(userId);
  }

  // Declared before dialogs_, so it is destroyed after it, and the database outlives whatever a
  // test left scripted.
  testing::FreshDatabase fresh_;
  testing::ScopedScriptedDialogs dialogs_;
};

TEST_F(EditorTest, CreationOpensTheListsTheTreeAndTheTypeMenu) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  const Ui::TtreeSet_f& ui = w.ui();

  EXPECT_EQ(w.windowTitle(), U("Построяване/редактиране найерархията в организацията"));
  EXPECT_EQ(w.Lists().DestTable().SQL(),
            "select * from DESTINATION_NOM where DEST_STATE = \"T\"\norder by dest_txt");
  EXPECT_EQ(w.Lists().UsersSqlLines(),
            (std::vector<std::string>{
                "select res_id,res_txt,res_state,res_group", "from resolutors_nom", "where ",
                "(res_state=\"T\") AND ( res_group=:dest_id)", "Order by res_txt"}));
  EXPECT_EQ(w.Lists().Users().ParamByName("dest_id").Type, DataType::ftInteger);
  // The tree is loaded through the data module's own WQ query, which still holds the statement
  // afterwards.
  EXPECT_EQ(DM->WQ.SQL(), std::string(kLoadTreeSql));

  // Active departments by name; the users of the first one.
  EXPECT_EQ(Shown(*ui.dblDest), QStringList({U("Администрация"), U("Счетоводство")}));
  // The first department is 20, "Администрация", so the user list beside it shows users 5 and 3
  // and none of department 10.
  EXPECT_EQ(ui.dblDest->currentIndex().row(), 0);
  EXPECT_EQ(Shown(*ui.dblResols), QStringList({U("Ана Стоянова"), U("Георги Георгиев")}));
  EXPECT_FALSE(ui.dblDest->isHidden());

  EXPECT_EQ(w.H().TV.Count(), 6);
  // Six nodes but one top-level row: the other five hang below the root "Организация".
  EXPECT_EQ(w.TreeViewModel().rowCount(), 1);
  EXPECT_EQ(w.H().TV.First()->Text(), W("Организация"));
  EXPECT_GE(w.H().Pool.Length(), kInitialPoolSlots);
  EXPECT_FALSE(w.H().FModified);
  EXPECT_EQ(ui.PageControl1->currentIndex(), 0);
  EXPECT_EQ(ui.tcPerGroup->currentIndex(), 0);
  EXPECT_TRUE(ui.mmLogs->toPlainText().isEmpty());

  // cbInDest's handler has settled the inactive-user options.
  EXPECT_FALSE(ui.cbInDest->isChecked());
  EXPECT_TRUE(ui.cbInspecDest->isChecked());
  EXPECT_TRUE(ui.cbRemDest->isEnabled());
  EXPECT_TRUE(ui.cbRemDest->isChecked());

  // One radio item per department type, in the order of the table.
  const QList<QAction*> items = w.Popup().miDesttype->actions();
  // SmallOrganisation adds no types, so these five are the ones a fresh database already holds.
  // None is checked, because no department has been asked about yet.
  QStringList captions;
  std::vector<int> tags;
  for (QAction* item : items) {
    captions << item->text();
    tags.push_back(ActionTag(item));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(item->actionGroup(), w.DestTypeGroup());
  }
  EXPECT_EQ(captions,
            QStringList({U("Дирекция"), U("Отдел"), U("Сектор"), U("Звено"), U("Комисия")}));
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(EditorTest, AnEmptyDatabaseGivesEmptyListsAndAnEmptyTree) {
  TtreeSet_f w(*DM);
  EXPECT_EQ(w.H().TV.Count(), 0);
  EXPECT_EQ(w.ui().dblDest->model()->rowCount(), 0);
  EXPECT_EQ(w.ui().dblResols->model()->rowCount(), 0);
  // With no row to stand on, the list model reports key 0 rather than failing.
  EXPECT_EQ(w.DestListModel().keyValue(), 0);
}

// Rows with nulls where the window shows names, a user whose department is
// gone, a type without a name: the window opens, positions and saves.
TEST_F(EditorTest, IncompleteRowsOpenPositionAndSave) {
  SmallOrganisation();
  // A null name shows as an empty string and sorts first, so department 40 becomes the current row
  // and its one user fills the user list.
  Exec("insert into DESTINATION_NOM (DEST_ID, DEST_STATE) values (40, 'T')");
  Exec("insert into RESOLUTORS_NOM (RES_ID, RES_STATE, RES_GROUP) values (6, 'T', 40)");
  // Department 99 does not exist, so this user can be reached only through the alphabetical list.
  User(7, "Без отдел", 99);
  Exec("insert into DESTINATIONTYPE (DSTNT_ID) values (9)");
  // Type, department, caption and depth are all null here. The row must still give a node, the
  // seventh.
  Exec("insert into IGROUP (IG_ID, IG_KEY, IG_RESID) values (107, '###)', 7)");
  TtreeSet_f w(*DM);
  const Ui::TtreeSet_f& ui = w.ui();
  EXPECT_EQ(Shown(*ui.dblDest), QStringList({U(""), U("Администрация"), U("Счетоводство")}));
  EXPECT_EQ(Shown(*ui.dblResols), QStringList({U("")}));  // the users of the nameless one
  EXPECT_EQ(w.Popup().miDesttype->actions().size(), 6);
  EXPECT_EQ(w.H().TV.Count(), 7);

  w.PositionOnUser(7);
  EXPECT_EQ(ui.dblResols->currentIndex().data().toString(), U("Без отдел"));
  // User 6 has no name, so it is recognised by its row: nulls come first in the alphabetical list.
  w.PositionOnUser(6);
  EXPECT_EQ(ui.dblResols->currentIndex().row(), 0);

  // Seven loaded nodes and this one make eight, and the save numbers them 1 to 8.
  AddDepartment(w, 40, "");
  w.Exit_SBClick();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(IgroupIds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(EditorTest, SwitchingTabsChangesTheUserList) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  const Ui::TtreeSet_f& ui = w.ui();
  const QStringList allActive = {U("Ана Стоянова"), U("Георги Георгиев"), U("Иван Петров"),
                                 U("Мария Иванова")};

  // Tabs are looked up by name instead of by a fixed index. Element 3 of the statement's lines is
  // the condition, the part that changes between the two tabs.
  ui.tcPerGroup->setCurrentIndex(w.TabIndexByName(kTabByName));
  EXPECT_EQ(ui.tcPerGroup->tabText(ui.tcPerGroup->currentIndex()), U("По име(азбучен ред)"));
  EXPECT_EQ(w.Lists().UsersSqlLines()[3], "(res_state=\"T\")");
  EXPECT_EQ(Shown(*ui.dblResols), allActive);
  EXPECT_TRUE(ui.dblDest->isHidden());

  // Moving through the departments leaves the alphabetical list alone.
  ui.dblDest->setCurrentIndex(ui.dblDest->model()->index(1, 0));
  // The department query moves although its list is hidden. The alphabetical statement has no
  // dest_id parameter, so the users stay as they were.
  EXPECT_EQ(w.Lists().DestTable().FieldByName("DEST_ID").AsInteger(), 10);
  EXPECT_EQ(Shown(*ui.dblResols), allActive);

  // Coming back picks up department 10, which was made current while the list was hidden, so its
  // two active users appear.
  ui.tcPerGroup->setCurrentIndex(w.TabIndexByName(kTabByDest));
  EXPECT_EQ(w.Lists().UsersSqlLines()[3], "(res_state=\"T\") AND ( res_group=:dest_id)");
  EXPECT_FALSE(ui.dblDest->isHidden());
  EXPECT_EQ(Shown(*ui.dblResols), QStringList({U("Иван Петров"), U("Мария Иванова")}));

  // Choosing another department in the list follows it.
  ui.dblDest->setCurrentIndex(ui.dblDest->model()->index(0, 0));
  EXPECT_EQ(w.Lists().DestTable().FieldByName("DEST_ID").AsInteger(), 20);
  EXPECT_EQ(Shown(*ui.dblResols), QStringList({U("Ана Стоянова"), U("Георги Георгиев")}));

  ui.tcPerGroup->setCurrentIndex(w.TabIndexByName(kTabByName));
  EXPECT_EQ(Shown(*ui.dblResols), allActive);
  EXPECT_TRUE(ui.dblDest->isHidden());
}

TEST_F(EditorTest, PositionOnUserOpensTheAlphabeticalListOnTheUser) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  const Ui::TtreeSet_f& ui = w.ui();
  // Starts on another page, so that the check below proves PositionOnUser brings page 0 forward
  // and does not merely find it there.
  ui.PageControl1->setCurrentIndex(2);
  w.PositionOnUser(2);
  EXPECT_EQ(ui.PageControl1->currentIndex(), 0);
  EXPECT_EQ(ui.tcPerGroup->currentIndex(), w.TabIndexByName(kTabByName));
  EXPECT_TRUE(ui.dblDest->isHidden());
  EXPECT_EQ(w.Lists().Users().FieldByName("RES_ID").AsInteger(), 2);
  EXPECT_EQ(w.UsersListModel().keyValue(), 2);
  EXPECT_EQ(ui.dblResols->currentIndex().data().toString(), U("Мария Иванова"));
  // focusWidget() remembers the child that asked for focus even when the window was never shown,
  // so no event loop is needed here.
  EXPECT_EQ(w.focusWidget(), ui.dblResols);
  // The tree starts on its root, so a first double-click in a list places
  // something; positioning on the user leaves it there.
  EXPECT_EQ(w.H().TV.Selected(), w.H().TV.First());

  // An unknown user keeps the list on its first row.
  w.PositionOnUser(999);
  // The earlier position on user 2 is not kept: the list falls back to its first row, user 5, "Ана
  // Стоянова".
  EXPECT_EQ(w.UsersListModel().keyValue(), 5);
  EXPECT_EQ(ui.dblResols->currentIndex().row(), 0);
}

TEST_F(EditorTest, ListsFollowTheirQueriesAndTheOtherWayRound) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  const Ui::TtreeSet_f& ui = w.ui();

  // Here the query is moved and the views must follow; the other tests choose rows in the view and
  // expect the query to follow.
  EXPECT_TRUE(w.Lists().LocateDest(10));
  EXPECT_EQ(ui.dblDest->currentIndex().row(), 1);
  EXPECT_EQ(Shown(*ui.dblResols), QStringList({U("Иван Петров"), U("Мария Иванова")}));
  // A search that finds nothing returns false and leaves the current department at 10.
  EXPECT_FALSE(w.Lists().LocateDest(30));  // inactive: not in the list
  EXPECT_EQ(w.DestListModel().keyValue(), 10);

  // A department renamed and reopened is found again.
  Exec("update DESTINATION_NOM set DEST_TXT = :t where DEST_ID = 10", {W("Бюджет")});
  // The key passed in is what restores the position, since the name used for sorting may have
  // changed. "Бюджет" still sorts after "Администрация", so department 10 is again on the second
  // row.
  w.Lists().ReopenDestTable(10);
  EXPECT_EQ(Shown(*ui.dblDest), QStringList({U("Администрация"), U("Бюджет")}));
  EXPECT_EQ(ui.dblDest->currentIndex().data().toString(), U("Бюджет"));

  // A user made inactive leaves the list when it is reopened.
  Exec("update RESOLUTORS_NOM set RES_STATE = 'F' where RES_ID = 1");
  w.Lists().ReopenUsers();
  EXPECT_EQ(Shown(*ui.dblResols), QStringList({U("Мария Иванова")}));

  // Closing the query empties the model as well, and -1 stands for no current row.
  w.Lists().Users().Close();
  EXPECT_EQ(ui.dblResols->model()->rowCount(), 0);
  EXPECT_EQ(w.UsersListModel().currentRow(), -1);
}

TEST_F(EditorTest, TreeViewAndTreeSelectionFollowEachOther) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  QTreeView& view = *w.ui().TV;
  TreeNode* admin = Find(w, "Администрация");
  TreeNode* user = Find(w, "Иван Петров");
  ASSERT_TRUE(admin && user);

  // Selection is checked in three steps: from the view to the tree, from the tree to the view, and
  // after a delete, when neither side was told directly what to select.
  view.setCurrentIndex(w.TreeViewModel().indexOf(admin));
  EXPECT_EQ(w.H().TV.Selected(), admin);
  w.H().TV.SetSelected(user);
  EXPECT_EQ(view.currentIndex(), w.TreeViewModel().indexOf(user));
  // Deleting "Счетоводство" removes the selected user with it, so the user pointer must not be
  // used after this line. Of the two siblings left, the selection goes to the following one,
  // "Група", and not back to "Администрация".
  w.H().TV.Delete(user->Parent());  // the selection passes on, in both
  EXPECT_EQ(view.currentIndex(), w.TreeViewModel().indexOf(w.H().TV.Selected()));
  EXPECT_EQ(w.H().TV.Selected(), Find(w, "Група"));
}

TEST_F(EditorTest, OptionsAndLogComeFromTheWindow) {
  TtreeSet_f w(*DM);
  const Ui::TtreeSet_f& ui = w.ui();
  EXPECT_TRUE(w.Options().DelDeActive);
  EXPECT_TRUE(w.Options().OneDest);
  EXPECT_TRUE(w.Options().DragRes);
  EXPECT_EQ(w.Options().DDMode, 0);
  // Options() is asked again after the widgets change: it reflects their present state, not a copy
  // taken at creation. Checking rbInsertInto turns DDMode from 0 to 1.
  ui.cbDelDeActive->setChecked(false);
  ui.cbOneDest->setChecked(false);
  ui.rbInsertInto->setChecked(true);
  EXPECT_FALSE(w.Options().DelDeActive);
  EXPECT_FALSE(w.Options().OneDest);
  EXPECT_EQ(w.Options().DDMode, 1);

  // Log takes Windows-1251 text and adds one line per call; the memo holds it as Unicode.
  w.Log(W("ред едно"));
  w.Log(W("ред две"));
  EXPECT_EQ(ui.mmLogs->toPlainText(), U("ред едно\nред две"));

  // The two inactive-user placements exclude each other.
  ui.cbInDest->click();
  EXPECT_TRUE(ui.cbInDest->isChecked());
  EXPECT_FALSE(ui.cbInspecDest->isChecked());
  EXPECT_FALSE(ui.cbRemDest->isEnabled());
  EXPECT_FALSE(ui.cbRemDest->isChecked());
  ui.cbInspecDest->click();
  EXPECT_FALSE(ui.cbInDest->isChecked());
  EXPECT_TRUE(ui.cbRemDest->isEnabled());
  EXPECT_TRUE(ui.cbRemDest->isChecked());
}

TEST_F(EditorTest, ExitWithoutChangesWritesTheAuditRecordOnly) {
  SmallOrganisation();
  for (int page : {0, 1, 2}) {
    // All three rounds use one database, so the log is emptied first and the single record counted
    // below belongs to this round.
    Exec("delete from ACTLOG");
    TtreeSet_f w(*DM);
    w.ui().PageControl1->setCurrentIndex(page);
    w.ui().Exit_SB->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.ui().Exit_SB->isEnabled());
    // The ids from 101 up are still there: an exit without changes does not rewrite the hierarchy.
    // A save would have renumbered them from 1.
    EXPECT_EQ(IgroupIds(), (std::vector<int>{101, 102, 103, 104, 105, 106}));

    Query log(DM->db_data);
    log.SetSQL("select AL_DOC_ID, AL_RES_ID, AL_ACT, AL_FLG, AL_LOGTXT, AL_USER_ID from ACTLOG");
    log.Open();
    ASSERT_EQ(log.RecordCount(), 1);
    EXPECT_EQ(log.Fields(0).AsInteger(), 0);
    EXPECT_EQ(log.Fields(1).AsInteger(), page);  // the active page
    EXPECT_EQ(log.Fields(2).AsInteger(), 16);
    EXPECT_EQ(log.Fields(3).AsString(), "");
    EXPECT_EQ(log.Fields(4).AsString(), W("Промяна на йерархия "));
    EXPECT_EQ(log.Fields(5).AsInteger(), CurrentUserId);
  }
  // The nesting table is rebuilt all the same.
  EXPECT_EQ(Nesting(),
            (std::vector<std::tuple<int, int, int, int>>{{10, 10, 0, 1}, {20, 20, 0, 1}}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(EditorTest, ExitAfterAChangeSavesTheTree) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  // Department 30 is inactive and absent from the lists, yet it can be put in the tree directly.
  // It makes the seventh node.
  AddDepartment(w, 30, "Архив");
  ASSERT_TRUE(w.H().FModified);
  w.Exit_SBClick();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_FALSE(w.H().FModified);
  EXPECT_EQ(IgroupIds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Ints("select count(*) from IGROUP where IG_DESTID = 30 and IG_TYPE = 'G'"),
            std::vector<int>{1});
  // The progress bar counts nodes: its maximum is the size of the tree, seven, and it has reached
  // the end.
  EXPECT_EQ(w.ui().pb->maximum(), 7);
  EXPECT_EQ(w.ui().pb->value(), 7);
  EXPECT_EQ(Ints("select AL_RES_ID from ACTLOG"), std::vector<int>{0});
  EXPECT_EQ(Nesting(), (std::vector<std::tuple<int, int, int, int>>{
                           {10, 10, 0, 1}, {20, 20, 0, 1}, {30, 30, 0, 1}}));
  EXPECT_NE(w.ui().mmLogs->toPlainText().indexOf(U("start walking from Организация")), -1);
}

// Regression: after a save the database refused, the exit went on, wrote the
// audit record, rebuilt the nesting table from the unsaved tree and closed
// the window, so the session's work was lost. Whatever stops a save, the
// window stays open with its changes and writes neither audit nor nesting.
enum class SaveStop { DatabaseRefusal, BeyondKeyLimits, StrayNode, OtherWorkstation };

// Runs one test body for each way a save can be stopped, on the same fixture as the other tests.
class RefusedSaveTest : public EditorTest, public ::testing::WithParamInterface<SaveStop> {};

TEST_P(RefusedSaveTest, ExitKeepsTheWindowAndItsChanges) {
  const SaveStop stop = GetParam();
  SmallOrganisation();
  // Makes the database itself refuse one row, by its caption, so the save fails while it is
  // writing and has to undo what it has done. The stored rows satisfy the condition, so the
  // constraint can be added.
  Exec("alter table IGROUP add constraint IGROUP_REFUSE check (IG_COMENT <> 'REFUSED')");
  TtreeSet_f w(*DM);
  AddDepartment(w, 30, stop == SaveStop::DatabaseRefusal ? "REFUSED" : "Архив");
  if (stop == SaveStop::BeyondKeyLimits) {
    w.H().TV.SetSelected(Find(w, "Група"));
    for (int i = 0; i < 214; ++i) w.H().AddNode(NodeKind::VirtualGroup, false, "g", "g", 0, 0);
  }
  if (stop == SaveStop::StrayNode) {
    // With nothing selected the node has no parent to go under and ends up outside the root's
    // tree, which the save does not accept.
    w.H().TV.SetSelected(nullptr);
    w.H().AddNode(NodeKind::VirtualGroup, false, W("Отстрани"), W("Отстрани"), 0, 0);
  }
  // Another workstation's save: a connection that holds the table throughout.
  Database other;
  // Declared after the connection it locks, so it is destroyed first even if an assertion leaves
  // the test early.
  std::optional<HierarchyWriteLock> held;
  if (stop == SaveStop::OtherWorkstation) {
    fresh_.Connect(other);
    held.emplace(other, 1);
  }
  // Counted after the nodes of the chosen case are in, so the later check shows that the refused
  // save dropped none of them.
  const int nodes = w.H().TV.Count();
  // One message and no question is scripted: a failed exit reports and stays, without asking
  // whether to go on.
  dialogs_->ExpectMessage();
  w.Exit_SBClick();
  // The lock is given up before the tables are read, so the checks below do not run against a
  // table another connection holds.
  held.reset();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  const std::string& shown = dialogs_->Shown()[0].text;
  // The key limits' message says so in its own words.
  if (stop != SaveStop::BeyondKeyLimits) {
    EXPECT_NE(shown.find(HierarchyNotSavedText()), std::string::npos) << Win1251ToUtf8(shown);
  }
  // Compares two truths, so it checks both directions: the error detail must appear when the
  // database refused a row, and must be absent for the other stops.
  EXPECT_EQ(shown.find("\r" + SError + " : ") != std::string::npos,
            stop == SaveStop::DatabaseRefusal)
      << Win1251ToUtf8(shown);
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with the text about the other workstation.
  EXPECT_EQ(shown.rfind(OtherWorkstationSavingText(), 0) == 0, stop == SaveStop::OtherWorkstation)
      << Win1251ToUtf8(shown);
  EXPECT_EQ(IgroupIds(), (std::vector<int>{101, 102, 103, 104, 105, 106}));
  // The result is 0 before any close, and QDialog::Rejected is 0 as well, so this proves that the
  // exit was not accepted. The enabled button and the kept changes below show that the window can
  // be used for another try.
  EXPECT_EQ(w.result(), 0);
  EXPECT_TRUE(w.ui().Exit_SB->isEnabled());
  EXPECT_TRUE(w.H().FModified);
  EXPECT_EQ(w.H().TV.Count(), nodes);
  EXPECT_EQ(Ints("select count(*) from ACTLOG"), std::vector<int>{0});
  EXPECT_TRUE(Nesting().empty());
}

// Names the cases in the test output; GoogleTest accepts letters and digits here and needs the
// names to be unique. A new SaveStop value needs a case here and an entry in the list of values
// below, or it is not run.
std::string SaveStopName(const ::testing::TestParamInfo<SaveStop>& info) {
  switch (info.param) {
    case SaveStop::DatabaseRefusal:
      return "DatabaseRefusal";
    case SaveStop::BeyondKeyLimits:
      return "BeyondKeyLimits";
    case SaveStop::StrayNode:
      return "StrayNode";
    case SaveStop::OtherWorkstation:
      return "OtherWorkstation";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Stops, RefusedSaveTest,
                         ::testing::Values(SaveStop::DatabaseRefusal, SaveStop::BeyondKeyLimits,
                                           SaveStop::StrayNode, SaveStop::OtherWorkstation),
                         SaveStopName);

// Regression: a rebuild that failed part-way left the rows written so far and
// the window closed as if all were well. It now rolls back: the old table
// stays, the window stays open, and the next exit tries again.
TEST_F(EditorTest, FailedRebuildKeepsTheOldTableAndTheWindow) {
  SmallOrganisation();
  // A row no rebuild of this tree could produce, so finding it afterwards proves that the old
  // contents were kept.
  Exec("insert into HNESTEDNODES values (1, 2, 3, 4)");
  Exec("create exception E_NO_NEST 'refused'");
  // The trigger refuses department 20 alone; a row for department 10 is accepted. Whichever comes
  // first, nothing of the failed rebuild may remain.
  Exec(
      "create trigger HNN_REFUSE for HNESTEDNODES before insert as begin "
      "if (new.HNN_NODEID = 20) then exception E_NO_NEST; end");
  TtreeSet_f w(*DM);
  dialogs_->ExpectMessage();
  // The tree is unchanged, so no save is involved and the failure comes from the nesting table
  // alone.
  w.Exit_SBClick();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_NE(dialogs_->Shown()[0].text.find(NestingKeptText()), std::string::npos);
  EXPECT_EQ(Nesting(), (std::vector<std::tuple<int, int, int, int>>{{1, 2, 3, 4}}));
  EXPECT_EQ(w.result(), 0);
  EXPECT_TRUE(w.ui().Exit_SB->isEnabled());

  // The same window is used again with the obstacle gone: the second exit must rebuild the table
  // and close, replacing the marker row.
  Exec("drop trigger HNN_REFUSE");
  w.Exit_SBClick();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(Nesting(),
            (std::vector<std::tuple<int, int, int, int>>{{10, 10, 0, 1}, {20, 20, 0, 1}}));
}

TEST_F(EditorTest, NestingButtonShowsTheLogPageAndGivesTheSameTableTwice) {
  SmallOrganisation();
  // The key "####&" puts this second node of department 10 under "####", department 20. The
  // department therefore stands in the tree twice, at level 1 and at level 2.
  Node(107, "####&", 0, 10, "G", "Счетоводство", 2);  // 10 inside 20 as well
  TtreeSet_f w(*DM);
  w.ui().BitBtn1->click();
  EXPECT_EQ(w.ui().PageControl1->currentIndex(), 1);
  const auto once = Nesting();
  // Department 10 pairs with itself once per node, at levels 1 and 2. The pair (20, 10) has
  // distance 1 and carries the level of the upper department, 1, not that of the lower one.
  EXPECT_EQ(once, (std::vector<std::tuple<int, int, int, int>>{
                      {10, 10, 0, 1}, {10, 10, 0, 2}, {20, 10, 1, 1}, {20, 20, 0, 1}}));
  // The table is replaced on the second run, not added to, while the log keeps the lines of both
  // runs.
  w.ui().BitBtn1->click();
  EXPECT_EQ(Nesting(), once);
  EXPECT_EQ(w.ui().mmLogs->toPlainText(), U("   Nested [Администрация:20] --> [Счетоводство:10]\n"
                                            "start walking from Организация\n"
                                            "   Nested [Администрация:20] --> [Счетоводство:10]\n"
                                            "start walking from Организация"));
  EXPECT_EQ(IgroupIds(), (std::vector<int>{101, 102, 103, 104, 105, 106, 107}));  // nothing saved
}

// The table against its definition, on a generated organisation: a pair for
// every department and every department above it through department nodes.
TEST_F(EditorTest, NestingOfTheDemoOrganisationMatchesItsDefinition) {
  FillDemo(DM->db_data, DemoOptions{300, 3});
  TtreeSet_f w(*DM);
  std::vector<std::tuple<int, int, int, int>> expected;
  // Works out the table by climbing from each department instead of walking down, so it does not
  // repeat the code it checks. For A at level 1, B inside it and C inside B, node C gives (C, C,
  // 0, 3), (B, C, 1, 2) and (A, C, 2, 1).
  for (const TreeNode* node : w.H().TV.Items()) {
    if (!IsDepartment(node)) continue;
    const int id = w.H().Info(node).DestId;
    expected.emplace_back(id, id, 0, node->Level());
    int distance = 1;
    // The climb stops at the first node that is not a department, so a department above a group in
    // between is not paired with those below it.
    for (const TreeNode* up = node->Parent(); up && IsDepartment(up);
         up = up->Parent(), ++distance) {
      expected.emplace_back(w.H().Info(up).DestId, id, distance, up->Level());
    }
  }
  std::sort(expected.begin(), expected.end());
  // Keeps the comparison from passing on an organisation with hardly any departments in it.
  ASSERT_GT(expected.size(), 20u);
  w.BitBtn1Click();
  EXPECT_EQ(Nesting(), expected);
}

TEST_F(EditorTest, TypeItemSetsTheTypeOfTheSelectedDepartment) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  // The menu items act on the selected node, so the selection must be made before the trigger.
  w.H().TV.SetSelected(Find(w, "Администрация"));
  // The third item, whose tag is 3, the value expected in DEST_TYPE.
  QAction* sector = w.Popup().miDesttype->actions().at(2);
  sector->trigger();
  EXPECT_EQ(Ints("select DEST_TYPE from DESTINATION_NOM where DEST_ID = 20"), std::vector<int>{3});
  EXPECT_TRUE(sector->isChecked());  // the type now stored
  // The type goes straight to the department's row and is no part of the stored tree, so there is
  // nothing left to save.
  EXPECT_FALSE(w.H().FModified);
}

// The type menu used to show no choice: it checks the type the selected
// department has in the database, and none for a department without one.
TEST_F(EditorTest, TypeMenuChecksTheDepartmentsCurrentType) {
  SmallOrganisation();
  testing::ExecSql(DM->db_data, "update DESTINATION_NOM set DEST_TYPE = 2 where DEST_ID = 10");
  testing::ExecSql(DM->db_data, "update DESTINATION_NOM set DEST_TYPE = null where DEST_ID = 20");
  TtreeSet_f w(*DM);
  // Collects the tags of all checked items instead of looking for one, so a mark left over from
  // the previous department would show up.
  const auto checkedTags = [&] {
    std::vector<int> tags;
    for (const QAction* item : w.Popup().miDesttype->actions())
      if (item->isChecked()) tags.push_back(ActionTag(item));
    return tags;
  };
  w.H().TV.SetSelected(Find(w, "Счетоводство"));
  w.CheckCurrentDestType();
  EXPECT_EQ(checkedTags(), std::vector<int>{2});
  // Goes from a department with a type to one without, so the mark set for type 2 has to be
  // cleared.
  w.H().TV.SetSelected(Find(w, "Администрация"));
  w.CheckCurrentDestType();
  EXPECT_TRUE(checkedTags().empty());
}

// The window's gestures reach the commands: a double-click in the department
// list and the Delete key on the tree.
TEST_F(EditorTest, DoubleClickAndDeleteKeyReachTheCommands) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  // The window must be on screen and laid out: visualRect and the simulated mouse work with real
  // positions in the list.
  w.show();
  QApplication::processEvents();
  w.H().TV.SetSelected(w.H().TV.First());
  QListView& dest = *w.ui().dblDest;
  const QRect second = dest.visualRect(dest.model()->index(1, 0));
  // The plain click makes the second row current; the double-click then acts on that row,
  // department 10.
  QTest::mouseClick(dest.viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(dest.viewport(), Qt::LeftButton, {}, second.center());
  TreeNode* added = w.H().TV.Selected();
  ASSERT_NE(added, w.H().TV.First());
  EXPECT_EQ(added->Text(), W("Счетоводство"));
  EXPECT_EQ(added->Parent(), w.H().TV.First());
  EXPECT_EQ(w.H().Info(added).DestId, 10);
  EXPECT_EQ(w.ui().TV->currentIndex(), w.TreeViewModel().indexOf(added));
  EXPECT_TRUE(w.H().FModified);

  w.H().TV.SetSelected(Find(w, "Група"));
  QTest::keyClick(w.ui().TV, Qt::Key_Delete);  // a virtual group goes without a question
  EXPECT_EQ(Find(w, "Група"), nullptr);
  // Six nodes loaded, one added by the double-click and one deleted.
  EXPECT_EQ(w.H().TV.Count(), 6);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(EditorTest, ClosingAfterAChangeAsksAndNoKeepsTheWindow) {
  SmallOrganisation();
  // Answers are used in the order they are queued: the first close is refused, the second
  // accepted.
  dialogs_->ExpectConfirm(false, W(kCloseQuestion));
  dialogs_->ExpectConfirm(true, W(kCloseQuestion));
  bool stayedOpen = false;
  RunEditor(3, [&](TtreeSet_f& w) {
    AddDepartment(w, 30, "Архив");
    w.close();
    // Noted inside the callback because the window no longer exists once RunEditor returns.
    stayedOpen = w.isVisible() && w.H().FModified && Find(w, "Архив") != nullptr;
    w.close();
  });
  EXPECT_TRUE(stayedOpen);
  // Nothing left pending means that both closes asked their question.
  EXPECT_EQ(dialogs_->Pending(), 0u);
  EXPECT_EQ(dialogs_->Shown().front().defaultAnswer, DefaultAnswer::No);  // Enter keeps the work
  EXPECT_EQ(IgroupIds(), (std::vector<int>{101, 102, 103, 104, 105, 106}));
  EXPECT_TRUE(Ints("select count(*) from ACTLOG") == std::vector<int>{0});
  EXPECT_TRUE(Nesting().empty());
}

// The close question used to say only that the changes would be lost,
// while a delete had already made users and a department inactive for good.
TEST_F(EditorTest, CloseQuestionNamesWhatTheCommandsWroteAlready) {
  SmallOrganisation();
  // Answers the delete question with its first choice; the next line then accepts the close
  // question.
  dialogs_->ExpectChoice(0);  // delete, the users become inactive
  dialogs_->ExpectConfirm(true);
  RunEditor(3, [&](TtreeSet_f& w) {
    w.H().TV.SetSelected(Find(w, "Счетоводство"));
    QTest::keyClick(w.ui().TV, Qt::Key_Delete);
    w.close();
  });
  ASSERT_EQ(dialogs_->Pending(), 0u);
  // The names follow the plain question after a blank line. User 2 also belongs to department 10
  // but has no node under it, so only "Иван Петров" is named.
  EXPECT_EQ(dialogs_->Shown().back().text,
            W(kCloseQuestion) + W("\r\n\r\nПотребителите, направени неактивни, остават неактивни: "
                                  "\"Иван Петров\".\r\nОтделите, направени неактивни, остават "
                                  "неактивни: \"Счетоводство\"."));
  // The user stays inactive in the database although the hierarchy was left unsaved, which is what
  // the longer question warns about.
  EXPECT_EQ(Ints("select count(*) from resolutors_nom where res_id = 1 and res_state = 'F'"),
            std::vector<int>{1});
  EXPECT_EQ(IgroupIds(), (std::vector<int>{101, 102, 103, 104, 105, 106}));
}

// The window comes back as it was left: its size and place, its page and the
// splitter between the tree and the lists.
TEST_F(EditorTest, WindowStateIsKeptBetweenSessions) {
  SmallOrganisation();
  QList<int> split;
  RunEditor(3, [&](TtreeSet_f& w) {
    EXPECT_EQ(w.size(), QSize(770, 451));  // nothing kept yet
    EXPECT_EQ(w.ui().PageControl1->currentIndex(), 0);
    w.resize(1400, 900);
    w.ui().spTreeLists->setSizes({900, 496});
    // Read back instead of taken as 900 and 496, because the splitter may adjust the sizes it is
    // given to the space it has.
    split = w.ui().spTreeLists->sizes();
    w.ui().PageControl1->setCurrentIndex(1);
    w.close();
  });
  RunEditor(3, [&](TtreeSet_f& w) {
    EXPECT_EQ(w.size(), QSize(1400, 900));
    EXPECT_EQ(w.ui().spTreeLists->sizes(), split);
    EXPECT_EQ(w.ui().PageControl1->currentIndex(), 1);
    // Goes back to the first size, so the third session proves that each close stores the state
    // anew.
    w.resize(770, 451);
    w.close();
  });
  RunEditor(3, [&](TtreeSet_f& w) {
    EXPECT_EQ(w.size(), QSize(770, 451));
    w.close();
  });
}

// A caption the tree cuts at its edge shows whole as the row's tool tip; a
// caption shown whole has none.
TEST_F(EditorTest, CutCaptionShowsWholeAsToolTip) {
  SmallOrganisation();
  TtreeSet_f w(*DM);
  // One byte per letter in Windows-1251, so this is a caption of 120 letters, too wide for the
  // tree.
  const std::string longName(120, '\xC0');  // А
  w.H().TV.SetText(Find(w, "Група"), longName);
  w.show();
  QTreeView& tv = *w.ui().TV;
  // Rows below a collapsed node have no rectangle, so the tree is opened before positions are
  // asked for.
  tv.expandAll();
  QApplication::processEvents();
  // Sends the tool tip event straight to the viewport instead of waiting for the mouse to rest.
  // The point lies near the left end of the row, which stays in view even when the caption runs
  // past the edge.
  const auto tipAt = [&](const char* caption) {
    const QModelIndex index = w.TreeViewModel().indexOf(Find(w, caption));
    const QPoint at = tv.visualRect(index).topLeft() + QPoint(30, 4);
    QHelpEvent help(QEvent::ToolTip, at, tv.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tv.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // The row without a tip is tried first, while no earlier tip can still be on screen and be taken
  // for its own.
  EXPECT_EQ(tipAt("Администрация"), QString());
  EXPECT_EQ(tipAt(Win1251ToUtf8(longName).c_str()),
            QString::fromStdString(Win1251ToUtf8(longName)));
  // The tip belongs to the application, not to this window, so it is hidden before the test ends.
  QToolTip::hideText();
  w.H().FModified = false;
}

TEST_F(EditorTest, ClosingWithoutChangesAsksNothing) {
  SmallOrganisation();
  RunEditor(3, [](TtreeSet_f& w) {
    // QDialog normally rejects on Escape, so this checks that the window does otherwise.
    QTest::keyClick(&w, Qt::Key_Escape);  // no cancel button: Escape does not close
    EXPECT_TRUE(w.isVisible());
    w.close();
  });
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(IgroupIds(), (std::vector<int>{101, 102, 103, 104, 105, 106}));
}

TEST_F(EditorTest, EachSetNewUserBuildsANewWindow) {
  SmallOrganisation();
  dialogs_->ExpectConfirm(true, W(kCloseQuestion));
  // A QPointer turns null when its object is destroyed, so it can be asked about the first window
  // after SetNewUser has returned.
  QPointer<TtreeSet_f> first;
  RunEditor(2, [&](TtreeSet_f& w) {
    first = &w;
    EXPECT_EQ(EditorWindow(), &w);
    AddDepartment(w, 30, "Архив");
    w.Log("left behind");
    w.close();
  });
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(EditorWindow(), nullptr);

  // The second session must start from the database: six nodes, an empty log, no changes, and five
  // type items rather than ten, so nothing is carried over from the first.
  RunEditor(5, [&](TtreeSet_f& w) {
    EXPECT_EQ(EditorWindow(), &w);
    EXPECT_FALSE(w.H().FModified);
    EXPECT_EQ(w.H().TV.Count(), 6);
    EXPECT_EQ(Find(w, "Архив"), nullptr);
    EXPECT_TRUE(w.ui().mmLogs->toPlainText().isEmpty());
    EXPECT_EQ(w.Popup().miDesttype->actions().size(), 5);
    EXPECT_EQ(w.UsersListModel().keyValue(), 5);
    w.close();
  });
}

// The English catalogue for one scope (gettext translates only under a
// locale other than C).
class EnglishCatalogue {
 public:
  // The variable and the locale are set before InitCatalogue, which has to see them. Texts are
  // translated as they are made, so this object must exist before the window whose captions are to
  // be English.
  EnglishCatalogue() {
    setenv("LANGUAGE", "en", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    InitCatalogue();
  }
  // Returns the whole process to the untranslated state, otherwise later tests would find English
  // captions.
  ~EnglishCatalogue() {
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
    InitCatalogue();
  }
};

// Under the English catalogue the tabs are found by their translated names
// and the question is asked in English.
TEST_F(EditorTest, TranslatedWindowStillFindsItsTabs) {
  SmallOrganisation();
  EnglishCatalogue english;
  TtreeSet_f w(*DM);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Building/editing the hierarchy of the organisation"));
  // Shows that the tab really is translated, so finding it below cannot rest on its Bulgarian
  // caption.
  EXPECT_NE(w.ui().tcPerGroup->tabText(1), U("По име(азбучен ред)"));
  w.PositionOnUser(2);
  EXPECT_EQ(w.ui().tcPerGroup->currentIndex(), 1);
  EXPECT_TRUE(w.ui().dblDest->isHidden());
  EXPECT_EQ(w.UsersListModel().keyValue(), 2);

  AddDepartment(w, 30, "Архив");
  dialogs_->ExpectConfirm(false, "The changes made will be lost! Are you sure ?");
  // Leaving through reject() asks the same question as closing, and the answer no leaves the
  // window unaccepted.
  w.reject();
  EXPECT_EQ(w.result(), 0);
}

// Whether a UTF-8 text holds Cyrillic once the data's names are taken out.
bool CyrillicBeyondData(std::string text, const std::vector<std::string>& dataNames) {
  for (const std::string& name : dataNames) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name))
      text.erase(at, name.size());
  }
  return QString::fromStdString(text).contains(
      QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]")));
}

// Fault: under the English catalogue the input boxes ("Име на групата",
// "Име на отдел"), the delete question, the search's "не е открит" and the
// message table stayed Bulgarian. Every dialog the window's commands show,
// and the status they leave, speak English apart from the data's names.
TEST_F(EditorTest, EnglishWindowSaysNothingInBulgarianButTheData) {
  SmallOrganisation();
  EnglishCatalogue english;
  // Captions and user names from SmallOrganisation; these may appear in Cyrillic inside an English
  // dialog.
  const std::vector<std::string> data = {
      "Счетоводство", "Администрация", "Архив",           "Организация",     "Група",
      "Иван Петров",  "Мария Иванова", "Георги Георгиев", "Борис Неактивен", "Ана Стоянова"};
  // Answers stand in the order of the actions below. Each input is cancelled and each destructive
  // question refused, so "Счетоводство" is still in the tree for the commands that follow.
  dialogs_->ExpectInput(std::nullopt, "Group name");  // a new group
  dialogs_->ExpectInput(std::nullopt);                // the department's new name
  dialogs_->ExpectInput(std::nullopt);                // a new department
  dialogs_->ExpectChoice(2);                          // deleting a department: cancel
  dialogs_->ExpectConfirm(false);                     // a new hierarchy: no
  dialogs_->ExpectConfirm(false);                     // closing with a change: no
  dialogs_->ExpectConfirm(true);
  QStringList statuses;
  RunEditor(3, [&](TtreeSet_f& w) {
    const TreePopupMenu& menu = w.Popup();
    w.H().TV.SetSelected(w.H().TV.First());
    menu.N1->trigger();
    w.H().TV.SetSelected(Find(w, "Счетоводство"));
    menu.miSetName->trigger();
    menu.miNewDest->trigger();
    menu.Delete_MI->trigger();
    w.ui().edSeek->setText(QStringLiteral("zzz"));
    QTest::mouseClick(w.ui().sbseek, Qt::LeftButton);
    // Taken right after the search, since the commands that follow may put another text in the
    // same panel.
    statuses << w.findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text();
    QTest::mouseClick(w.ui().ReCr_SB, Qt::LeftButton);
    w.ui().PageControl1->setCurrentIndex(2);
    for (const QLabel* status : w.findChildren<QLabel*>(QRegularExpression("^StatusPanel")))
      statuses << status->text();
    // Without a change the two closes below would ask nothing, and the last two scripted answers
    // would stay pending.
    AddDepartment(w, 30, "Архив");
    w.close();
    w.close();
  });
  ASSERT_EQ(dialogs_->Pending(), 0u);
  // Three inputs, one choice and three confirmations.
  ASSERT_EQ(dialogs_->Shown().size(), 7u);
  EXPECT_EQ(dialogs_->Shown()[0].caption, "New group");
  EXPECT_EQ(dialogs_->Shown()[1].caption, "Department name ");
  EXPECT_EQ(dialogs_->Shown()[1].text, "Department");
  EXPECT_EQ(dialogs_->Shown()[2].text, "Department name");
  EXPECT_EQ(dialogs_->Shown()[3].text, "Make the users of the department being deleted inactive?");
  for (const testing::ShownDialog& shown : dialogs_->Shown()) {
    // The answers count too: a button left in Bulgarian fails the test as a caption would.
    std::vector<std::string> texts = {shown.caption, shown.text};
    texts.insert(texts.end(), shown.answers.begin(), shown.answers.end());
    for (const std::string& text : texts) {
      const std::string utf8 = Win1251ToUtf8(text);
      EXPECT_FALSE(CyrillicBeyondData(utf8, data))
          << testing::DialogKindName(shown.kind) << ": " << utf8;
    }
  }
  // The text typed was "zzz"; the status repeats it in capitals.
  EXPECT_EQ(statuses.front(), QStringLiteral("\"ZZZ\" not found"));
  for (const QString& status : statuses)
    EXPECT_FALSE(CyrillicBeyondData(status.toStdString(), data)) << status.toStdString();
}

// Looks through the widgets Qt itself knows of, so it finds a window that was left alive even when
// EditorWindow() already gives null.
bool AnyEditorWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<TtreeSet_f*>(widget)) return true;
  return false;
}

TEST_F(EditorTest, AnErrorFreesTheWindowBeforeItReachesTheCaller) {
  SmallOrganisation();
  QPointer<TtreeSet_f> seen;
  EditorHooks hooks;
  // Throws when the window is complete but the modal loop has not begun, so the only thing that
  // can free the window is the unwinding of SetNewUser.
  hooks.BeforeExec = [&](TtreeSet_f& w) {
    seen = &w;
    throw std::runtime_error("stopped before the modal loop");
  };
  SetEditorHooks(hooks);
  EXPECT_THROW(SetNewUser(1), std::runtime_error);
  EXPECT_TRUE(seen.isNull());
  EXPECT_EQ(EditorWindow(), nullptr);
  EXPECT_FALSE(AnyEditorWindow());

  // An error of the creation itself: the lists cannot open without a connection.
  SetEditorHooks({});
  // The hook was removed first, so the error can come only from opening the queries while the
  // window is being built.
  DM->db_data.Disconnect();
  EXPECT_THROW(SetNewUser(1), DbError);
  EXPECT_EQ(EditorWindow(), nullptr);
  EXPECT_FALSE(AnyEditorWindow());
}

TEST_F(EditorTest, SetNewUserOutsideASessionIsRefused) {
  // The missing data module is what marks the absence of a session; TearDown resets it again
  // without harm.
  DM.reset();
  EXPECT_THROW(SetNewUser(1), Error);
  EXPECT_FALSE(AnyEditorWindow());
}

TEST_F(EditorTest, ScreenshotShowsTheWindow) {
  FillDemo(DM->db_data, DemoOptions{200, 1});
  testing::TempDir dir;
  const std::string file = dir.File("editor.png");
  ASSERT_TRUE(RenderEditorScreenshot(5, file));
  QImage picture(QString::fromStdString(file));
  ASSERT_FALSE(picture.isNull());
  // The same size as a window opened with no kept state.
  EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(770, 451));
  // Samples one pixel in three both ways and keeps one entry per colour, so the size of the map is
  // the number of different colours seen.
  std::map<QRgb, int> colours;
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3) ++colours[picture.pixel(x, y)];
  EXPECT_GT(colours.size(), 20u);  // text and images, not a blank area
  EXPECT_FALSE(AnyEditorWindow());
  // A folder that does not exist is reported by the return value, not by an exception.
  EXPECT_FALSE(RenderEditorScreenshot(5, dir.File("no/such/folder/editor.png")));
}

}  // namespace
}  // namespace orgtree
