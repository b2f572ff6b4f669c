// The window on a larger organisation: its lists and tree measure one row
// for all, the load's rows are let go once the tree is built, and the long
// work of the nesting button repaints at the throttle's pace while its log
// still gets every line. Search, nesting, saving and reading a file go on
// working after the rows are gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "data/query.h"
#include "editor/core/drag_drop.h"
#include "editor/core/tree_search.h"
#include "editor/ui/list_models.h"
#include "editor/ui/long_work_paint.h"
#include "editor/ui/treeset.h"
#include "hierarchy/tree_node_kind.h"
#include "schema/schema.h"
#include "support/text.h"
#include "support/widgets/drop_down_edit.h"
#include "support/widgets/hint_popups.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

using testing::ScopedScriptedDialogs;

// Counts the paint events of one widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

class LargeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillDemo(s_.Db(), DemoOptions{3000, 5});
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
    w_->show();
    QApplication::processEvents();
  }

  Ui::TtreeSet_f& ui() { return w_->ui(); }
  Query& LoadQuery() { return s_.Data().WQ; }
  int Departments() const {
    int n = 0;
    for (const TreeNode* node : w_->H().TV.Items()) n += IsDepartment(node);
    return n;
  }

  testing::EditorSession s_;
  ScopedScriptedDialogs dialogs_;
  std::unique_ptr<TtreeSet_f> w_;
};

// The user list on the tab by name, opened on no user: its first page only.
class LazyUserListTest : public LargeWindowTest {
 protected:
  void SetUp() override {
    LargeWindowTest::SetUp();
    w_->PositionOnUser(0);
    QApplication::processEvents();
  }
  QAbstractItemModel& Users() { return *ui().dblResols->model(); }
  int ActiveUsers() {
    return std::stoi(s_.Scalar("select count(*) from resolutors_nom where res_state = 'T'"));
  }
  // The active user at a place of the alphabetical list (from 0).
  std::pair<int, std::string> UserAt(int place) {
    Query q(s_.Db());
    q.SetSQL("select res_id, res_txt from resolutors_nom where res_state = 'T' order by res_txt");
    q.Open();
    q.SetRecNo(place + 1);
    return {q.Fields(0).AsInteger(), q.Fields(1).AsString()};
  }
  QString Shown(int row) { return Users().index(row, 0).data().toString(); }
  int CurrentId() { return ui().dblResols->currentIndex().data(Qt::UserRole).toInt(); }
  // Drops the list's current user on the tree's first department; whether
  // user id then stands below it.
  bool DroppedOnTheFirstDepartment(int id) {
    TreeNode* target = nullptr;
    for (TreeNode* node : w_->H().TV.Items()) {
      if (IsDepartment(node)) {
        target = node;
        break;
      }
    }
    if (!target) return false;
    w_->TVDragDrop(DragSource::UserList, target);
    for (int i = 0; i < target->Count(); ++i)
      if (w_->H().Info(target->Child(i)).ResId == id) return true;
    return false;
  }
  // The current row is on screen.
  bool CurrentInSight() {
    QListView& list = *ui().dblResols;
    return list.viewport()->rect().contains(list.visualRect(list.currentIndex()));
  }
  // Scrolled up to its top, then down to its end.
  void ScrollToBothEnds() {
    QueryListModel& model = w_->UsersListModel();
    for (int i = 0; i < 200 && model.canFetchEarlier(); ++i) {
      ui().dblResols->scrollToTop();
      QApplication::processEvents();
    }
    EXPECT_FALSE(model.canFetchEarlier());
    for (int i = 0; i < 200 && Users().canFetchMore({}); ++i) {
      ui().dblResols->scrollToBottom();
      QApplication::processEvents();
    }
  }
  // The list shows every active user once, in the order of the names.
  void ExpectEveryUserOnceInOrder() {
    const int total = ActiveUsers();
    ASSERT_EQ(Users().rowCount(), total);
    Query q(s_.Db());
    q.SetSQL(
        "select res_id, res_txt from resolutors_nom where res_state = 'T' order by res_txt, "
        "res_id");
    q.Open();
    std::multiset<int> ids;
    for (int row = 0; row < total; ++row, q.Next()) {
      ASSERT_EQ(Shown(row), QString::fromStdString(Win1251ToUtf8(q.Fields(1).AsString()))) << row;
      ids.insert(Users().index(row, 0).data(Qt::UserRole).toInt());
    }
    EXPECT_EQ(ids.size(), std::set<int>(ids.begin(), ids.end()).size());
  }
  // End, then the rows it leaves: the last user current and in sight, a few
  // pages fetched, the earlier rows still to come.
  void ExpectEndReached() {
    const int total = ActiveUsers();
    EXPECT_EQ(w_->UsersListModel().keyValue(), CurrentId());
    EXPECT_EQ(ui().dblResols->currentIndex().row(), Users().rowCount() - 1);
    EXPECT_EQ(ui().dblResols->currentIndex().data().toString(),
              QString::fromStdString(Win1251ToUtf8(UserAt(total - 1).second)));
    EXPECT_TRUE(CurrentInSight());
    EXPECT_LE(Users().rowCount(), 2 * kFetchPageRows);
    EXPECT_FALSE(Users().canFetchMore({}));
    EXPECT_TRUE(w_->UsersListModel().canFetchEarlier());
  }
};

// Scrolled to its end again and again, the list fetches page after page
// until it holds every active user, in the statement's order.
TEST_F(LazyUserListTest, ScrollingFetchesEveryUser) {
  const int total = ActiveUsers();
  ASSERT_GT(total, 2 * kFetchPageRows);
  EXPECT_LT(Users().rowCount(), total);
  EXPECT_TRUE(Users().canFetchMore({}));
  for (int i = 0; i < 100 && Users().canFetchMore({}); ++i) {
    ui().dblResols->scrollToBottom();
    QApplication::processEvents();
  }
  ASSERT_EQ(Users().rowCount(), total);
  EXPECT_EQ(Shown(total - 1), QString::fromStdString(Win1251ToUtf8(UserAt(total - 1).second)));
  EXPECT_EQ(Shown(kFetchPageRows),
            QString::fromStdString(Win1251ToUtf8(UserAt(kFetchPageRows).second)));
}

// The list's type-ahead finds a user the list had not fetched yet.
TEST_F(LazyUserListTest, TypeAheadSearchesTheWholeList) {
  const int total = ActiveUsers();
  const auto [id, name] = UserAt(total - 2);
  ASSERT_GE(total - 2, Users().rowCount());
  ui().dblResols->keyboardSearch(QString::fromStdString(Win1251ToUtf8(name)));
  EXPECT_EQ(ui().dblResols->currentIndex().data(Qt::UserRole).toInt(), id);
  EXPECT_EQ(w_->UsersListModel().keyValue(), id);
}

// Opened on a user far down the list, the window selects that user, and a
// drop from the list places that user in the tree.
TEST_F(LazyUserListTest, DropPlacesAUserBeyondTheFirstPage) {
  const auto [id, name] = UserAt(ActiveUsers() - 1);
  w_->PositionOnUser(id);
  ASSERT_EQ(ui().dblResols->currentIndex().data(Qt::UserRole).toInt(), id);
  EXPECT_TRUE(DroppedOnTheFirstDepartment(id));
}

// Opened on a user far down, the list fetches the rows around that user
// only; scrolled up to its top and down to its end it shows every active
// user once, in order, and the user stays selected.
TEST_F(LazyUserListTest, ListOpenedFarDownScrollsToBothEnds) {
  const int total = ActiveUsers();
  const auto [id, name] = UserAt(total - 3);
  w_->PositionOnUser(id);
  QApplication::processEvents();
  ASSERT_EQ(ui().dblResols->currentIndex().data(Qt::UserRole).toInt(), id);
  EXPECT_LT(Users().rowCount(), total / 2);
  ScrollToBothEnds();
  ExpectEveryUserOnceInOrder();
  EXPECT_EQ(ui().dblResols->currentIndex().data(Qt::UserRole).toInt(), id);
  EXPECT_EQ(w_->UsersListModel().keyValue(), id);
}

// Scrolled up from a user far down, the list keeps its place on screen: the
// row at the top before the earlier rows came is still the row at the top.
TEST_F(LazyUserListTest, ScrollingUpKeepsTheTopRowInSight) {
  const auto [id, name] = UserAt(ActiveUsers() - 1);
  w_->PositionOnUser(id);
  QApplication::processEvents();
  QListView& list = *ui().dblResols;
  list.scrollToTop();
  QApplication::processEvents();
  const QModelIndex top = list.indexAt(QPoint(1, 1));
  ASSERT_TRUE(top.isValid());
  EXPECT_GT(top.row(), 0);  // the earlier rows came above it
  EXPECT_GT(list.verticalScrollBar()->value(), 0);
}

// Home in a list opened far down goes to the first user of the whole list
// at once, without fetching the users in between.
TEST_F(LazyUserListTest, HomeGoesToTheFirstUser) {
  const int total = ActiveUsers();
  w_->PositionOnUser(UserAt(total - 1).first);
  QApplication::processEvents();
  ASSERT_TRUE(w_->UsersListModel().canFetchEarlier());
  QTest::keyClick(ui().dblResols, Qt::Key_Home);
  QApplication::processEvents();
  EXPECT_EQ(w_->UsersListModel().keyValue(), UserAt(0).first);
  EXPECT_EQ(ui().dblResols->currentIndex().row(), 0);
  EXPECT_FALSE(w_->UsersListModel().canFetchEarlier());
  EXPECT_LT(Users().rowCount(), total / 2);
}

// End, and Ctrl+End, from the start go to the last user in the name order
// at once: a few pages fetched, not the whole list; scrolled up from there
// the list meets every user once, in order, and the last user stays current.
TEST_F(LazyUserListTest, EndGoesToTheLastUserAtOnce) {
  for (const Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ControlModifier}) {
    SCOPED_TRACE(modifier == Qt::NoModifier ? "End" : "Ctrl+End");
    w_->Lists().ShowUsers(UsersShown::ByName);
    QApplication::processEvents();
    ASSERT_TRUE(Users().canFetchMore({}));
    QTest::keyClick(ui().dblResols, Qt::Key_End, modifier);
    QApplication::processEvents();
    ExpectEndReached();
    const int last = CurrentId();
    ScrollToBothEnds();
    ExpectEveryUserOnceInOrder();
    EXPECT_EQ(CurrentId(), last);
  }
}

// A database made before the descending index: End still reaches the last
// user, and the list scrolled up from there is the same.
TEST_F(LazyUserListTest, EndWithoutTheDescendingIndex) {
  s_.Exec("drop index IX_RES_TXT_DESC");
  QTest::keyClick(ui().dblResols, Qt::Key_End);
  QApplication::processEvents();
  ExpectEndReached();
  ScrollToBothEnds();
  ExpectEveryUserOnceInOrder();
}

// A list already fetched to its end: End is the view's own, on the last row,
// and nothing is opened again.
TEST_F(LazyUserListTest, EndOnAListFetchedWhole) {
  ScrollToBothEnds();
  const int total = ActiveUsers();
  ASSERT_EQ(Users().rowCount(), total);
  QTest::keyClick(ui().dblResols, Qt::Key_End);
  QApplication::processEvents();
  EXPECT_EQ(ui().dblResols->currentIndex().row(), total - 1);
  EXPECT_EQ(CurrentId(), UserAt(total - 1).first);
  EXPECT_EQ(w_->UsersListModel().keyValue(), CurrentId());
  EXPECT_TRUE(CurrentInSight());
  EXPECT_FALSE(w_->Lists().UsersOpenedAtName());
  EXPECT_EQ(Users().rowCount(), total);
}

// Fault guarded: End went to the last row fetched so far and fetched one
// page more, so that each press arriving while a page came stood where the
// previous one left. Presses that wait in the queue together are each
// carried out, in order, and the last one leaves the list at its end.
TEST_F(LazyUserListTest, KeyPressesWaitingTogetherAreEachCarriedOut) {
  QListView& list = *ui().dblResols;
  const auto post = [&list](Qt::Key key) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      QCoreApplication::postEvent(&list, new QKeyEvent(type, key, Qt::NoModifier));
  };
  std::vector<int> reached;
  QObject listening;  // gone before reached
  QObject::connect(&w_->UsersListModel(), &QueryListModel::currentRowChanged, &listening,
                   [this, &reached] { reached.push_back(w_->UsersListModel().keyValue()); });
  for (const Qt::Key key : {Qt::Key_End, Qt::Key_End, Qt::Key_Home, Qt::Key_End}) post(key);
  QApplication::processEvents();
  ExpectEndReached();
  const int first = UserAt(0).first, last = UserAt(ActiveUsers() - 1).first;
  EXPECT_EQ(CurrentId(), last);
  // The first press went to the end, the third to the start, the fourth to
  // the end again.
  const auto firstEnd = std::find(reached.begin(), reached.end(), last);
  const auto start = std::find(firstEnd, reached.end(), first);
  EXPECT_NE(std::find(start, reached.end(), last), reached.end());
}

// After End the list still searches and locates a user anywhere in it, and
// the last user can be dragged from it into the tree.
TEST_F(LazyUserListTest, AfterEndTheListSearchesLocatesAndDrags) {
  QListView& list = *ui().dblResols;
  QTest::keyClick(&list, Qt::Key_End);
  const auto [nearStart, nearStartName] = UserAt(kFetchPageRows / 2);
  list.keyboardSearch(QString::fromStdString(Win1251ToUtf8(nearStartName)));
  EXPECT_EQ(ui().dblResols->currentIndex().data().toString(),
            QString::fromStdString(Win1251ToUtf8(nearStartName)));

  QTest::keyClick(&list, Qt::Key_End);
  const auto [middle, middleName] = UserAt(ActiveUsers() / 2);
  w_->PositionOnUser(middle);
  EXPECT_EQ(CurrentId(), middle);

  QTest::keyClick(&list, Qt::Key_End);
  QApplication::processEvents();
  const int last = CurrentId();
  ASSERT_EQ(last, UserAt(ActiveUsers() - 1).first);
  EXPECT_TRUE(DroppedOnTheFirstDepartment(last));
}

// The department list fetches its rows as needed too: End goes to its last
// department at once, whatever it had fetched.
TEST_F(LargeWindowTest, EndInTheDepartmentListGoesToTheLastDepartment) {
  for (int i = 0; i < 2 * kFetchPageRows; ++i)
    s_.AddDepartment(800000 + i, Utf8ToWin1251("Отдел ") + std::to_string(1000 + i));
  Query& dest = w_->Lists().DestTable();
  dest.First();
  w_->Lists().ReopenDestTable(dest.FieldByName("DEST_ID").AsInteger());
  QApplication::processEvents();
  QListView& list = *ui().dblDest;
  ASSERT_TRUE(list.model()->canFetchMore({}));
  QTest::keyClick(&list, Qt::Key_End);
  QApplication::processEvents();
  const int total =
      std::stoi(s_.Scalar("select count(*) from destination_nom where dest_state = 'T'"));
  EXPECT_EQ(list.model()->rowCount(), total);
  EXPECT_EQ(list.currentIndex().row(), total - 1);
  EXPECT_EQ(list.currentIndex().data().toString().toStdString(),
            Win1251ToUtf8(s_.Scalar("select first 1 dest_txt from destination_nom where dest_state "
                                    "= 'T' order by dest_txt desc")));
  EXPECT_EQ(w_->DestListModel().keyValue(), list.currentIndex().data(Qt::UserRole).toInt());
}

// The missing-users page lists every user missing from the tree, the ones
// the user list has not fetched included.
TEST_F(LazyUserListTest, MissingUsersPageListsUsersBeyondTheFetchedRows) {
  const int firstNew = 900000;
  const int added = kFetchPageRows + 10;
  for (int i = 0; i < added; ++i)
    s_.AddUser(firstNew + i, Utf8ToWin1251("Яков Нов ") + std::to_string(i), 0);
  w_->Lists().ReopenUsers();
  ui().PageControl1->setCurrentIndex(2);
  std::set<int> listed;
  for (int i = 0; i < ui().lbActMiss->count(); ++i)
    listed.insert(ui().lbActMiss->item(i)->data(Qt::UserRole).toInt());
  for (int i = 0; i < added; ++i) EXPECT_TRUE(listed.count(firstNew + i)) << i;
  EXPECT_LT(w_->UsersListModel().rowCount(), ActiveUsers());
}

TEST_F(LargeWindowTest, ListsAndTreeMeasureOneRowForAll) {
  for (QListView* list : std::initializer_list<QListView*>{ui().dblDest, ui().dblResols,
                                                           ui().lbActMiss, ui().lbNotActMiss})
    EXPECT_TRUE(list->uniformItemSizes()) << list->objectName().toStdString();
  EXPECT_TRUE(ui().TV->uniformRowHeights());
}

TEST_F(LargeWindowTest, LoadLetsGoOfItsRows) {
  ASSERT_EQ(w_->H().TV.Count(), s_.Rows("IGROUP"));
  EXPECT_FALSE(LoadQuery().Active());
  EXPECT_EQ(LoadQuery().RecordCount(), 0);
  EXPECT_TRUE(LoadQuery().IsEmpty());
}

// The rows are gone; the tree carries on: a search finds a node, the
// nesting button writes a row per department and itself, a change is saved
// whole at the exit.
TEST_F(LargeWindowTest, WindowWorksWithoutTheLoadsRows) {
  const TreeNode* last = w_->H().TV.Items().back();
  ui().edSeek->setText(QString::fromStdString(Win1251ToUtf8(last->Text())));
  w_->sbseekClick();
  EXPECT_EQ(w_->H().TV.Selected()->Text(), last->Text());

  ui().BitBtn1->click();
  EXPECT_EQ(std::stoi(s_.Scalar("select count(*) from HNESTEDNODES where HNN_DISTANCE = 0")),
            Departments());

  const int nodes = w_->H().TV.Count();
  w_->H().TV.SetSelected(w_->H().TV.First());
  w_->H().AddNode(NodeKind::VirtualGroup, false, "added", "added", 0, 0);
  w_->Exit_SBClick();
  EXPECT_EQ(w_->result(), QDialog::Accepted);
  EXPECT_EQ(s_.Rows("IGROUP"), nodes + 1);
  EXPECT_EQ(s_.Scalar("select count(*) from IGROUP where IG_COMENT = 'added'"), "1");
  EXPECT_EQ(ui().pb->value(), nodes + 1);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// A file read back reloads the tree, and lets go of those rows as well.
TEST_F(LargeWindowTest, ReloadAfterReadingAFileLetsGoOfItsRows) {
  testing::TempDir dir;
  const std::string path = dir.File("tree.igt");
  ui().chkTextExport->setChecked(false);
  dialogs_->ExpectSaveFile(path);
  ui().sbSaveTree->click();
  const int nodes = w_->H().TV.Count();
  dialogs_->ExpectOpenFile(path);
  dialogs_->ExpectConfirm(true);
  dialogs_->ExpectMessage();
  ui().sbReadtree->click();
  EXPECT_EQ(dialogs_->Shown().size(), 4u);  // the two files, the question, the report
  EXPECT_EQ(w_->H().TV.Count(), nodes);
  EXPECT_FALSE(LoadQuery().Active());
  EXPECT_TRUE(LoadQuery().IsEmpty());
}

// Regression: the nesting button repainted the window after every pair it
// logged. The log still gets each line, once and in order, but its memo is
// painted at most once per interval of the throttle (and once more for the
// page it brings up).
TEST_F(LargeWindowTest, NestingButtonRepaintsAtTheThrottlesPace) {
  QPlainTextEdit& log = *ui().mmLogs;
  PaintCounter paints(*log.viewport());
  QElapsedTimer clock;
  clock.start();
  ui().BitBtn1->click();
  const qint64 elapsed = clock.elapsed();
  const int lines = log.document()->blockCount();
  ASSERT_GT(lines, 100);
  EXPECT_LE(paints.count, elapsed / kLongWorkPaintInterval.count() + 2)
      << lines << " lines in " << elapsed << " ms";
  // A line for each linked pair and one for each top-level node.
  EXPECT_EQ(log.toPlainText().count("start walking from "), w_->H().TV.TopCount());
  EXPECT_EQ(log.toPlainText().count("   Nested ["), lines - w_->H().TV.TopCount());
}

// Fault guarded: on 100,000 users the offers for "янкова" were 5 of the 709
// matching captions (made once from the first letter, at most 200, and
// narrowed after). Typed into the real window, with the pauses a user makes.
TEST(DemoWindow, OffersForASubstringAreTheMatchingNodesOf100000Users) {
  testing::EditorSession s;
  FillDemo(s.Db(), DemoOptions{100000, 1});
  ScopedScriptedDialogs dialogs;
  TtreeSet_f w(s.Data());
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  auto* seek = qobject_cast<TDropDownEdit*>(w.ui().edSeek);
  ASSERT_NE(seek, nullptr);
  seek->setFocus();
  const QString typed = QString::fromUtf8("янкова");
  for (QChar c : typed) {
    QTest::sendKeyEvent(QTest::Click, w.windowHandle(), static_cast<Qt::Key>(c.toUpper().unicode()),
                        QString(c), Qt::NoModifier);
    QTest::qWait(TListBoxFilterEngine::kDelayMs + 100);  // a pause after each letter
  }
  ASSERT_TRUE(seek->DroppedDown());
  const SearchOffers expected = OffersFor(w.H().TV, FromQ(typed), 200);
  const std::size_t all = MatchingNodes(w.H().TV, FromQ(typed), 1'000'000).size();
  ASSERT_GT(all, 200u) << "the demo no longer has enough matches to fill the list";
  EXPECT_EQ(expected.Shown.size() + expected.More, all);
  EXPECT_EQ(expected.Shown, MatchingNodes(w.H().TV, FromQ(typed), 200));
  THintListBox* list = seek->ListInUse();
  QStringList offered;
  for (int row = 0; row < list->count(); ++row) offered << list->item(row)->text();
  ASSERT_FALSE(offered.isEmpty());
  EXPECT_EQ(offered.takeLast(),
            QString::fromUtf8("… и още ") + QString::number(all - expected.Shown.size()));
  QStringList captions;
  for (const TreeNode* node : expected.Shown) captions << ToQ(node->Text());
  captions.sort();
  offered.sort();
  EXPECT_EQ(offered, captions);
  seek->CloseUp(false);
}

}  // namespace
}  // namespace orgtree
