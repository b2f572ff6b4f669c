// The bulk commands, the missing-users page and the search through the real
// window: clicks on its buttons, a page change, a double-click on a list and
// keys typed into the search field, down to the tree and the database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "editor/core/bulk_build.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
#include "support/i18n.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/widgets/drop_down_edit.h"
#include "support/widgets/hint_popups.h"
#include "support/widgets/qt_text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

using testing::EditorSession;
using testing::Outline;
using testing::ScopedScriptedDialogs;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

class BulkPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.AddDepartment(10, "Sales");
    s_.AddDepartment(20, "Books");
    s_.AddUser(1, "Ann", 10);
    s_.AddUser(2, "Bob", 20);
    s_.AddUser(3, "Cid", 20);
    s_.AddUser(4, "Old", 20, "F");
    // Org(Sales(Ann),Team(North))
    Node(1, "###", 0, 0, "G", "Org", 0);
    Node(2, "####", 0, 10, "G", "Sales", 1);
    Node(3, "#####", 1, 10, "R", "Ann", 2);
    Node(4, "###&", 0, 0, "V", "Team", 1);
    Node(5, "###&#", 0, 0, "V", "North", 2);
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
    w_->show();
    QApplication::setActiveWindow(w_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  }

  void Node(int id, const char* key, int resId, int destId, const char* type, const char* caption,
            int depth) {
    Query q(s_.Db());
    q.SetSQL(
        "insert into IGROUP (IG_ID, IG_KEY, IG_RESID, IG_DESTID, IG_TYPE, IG_COMENT, IG_DEPTH) "
        "values (:a, :b, :c, :d, :e, :f, :g)");
    const Value values[] = {id, key, resId, destId, type, caption, depth};
    for (int i = 0; i < 7; ++i) q.Parameters()[i].Val = values[i];
    q.ExecSQL();
  }

  Ui::TtreeSet_f& ui() { return w_->ui(); }
  Hierarchy& H() { return w_->H(); }
  std::string Tree() { return Outline(H().TV.First()); }
  static std::vector<std::pair<std::string, int>> Items(const QListWidget& list) {
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < list.count(); ++i)
      out.emplace_back(FromQ(list.item(i)->text()), list.item(i)->data(Qt::UserRole).toInt());
    return out;
  }
  QLabel& Panel0() { return *w_->findChild<QLabel*>("StatusPanel0"); }

  ScopedScriptedDialogs dialogs_;
  EditorSession s_;
  std::unique_ptr<TtreeSet_f> w_;
};

TEST_F(BulkPagesTest, BulkButtonsAskFirstAndNoChangesNothing) {
  struct Case {
    QPushButton* Ui::TtreeSet_f::*button;
    const char* question;
    bool yes;
    const char* tree;
    DefaultAnswer onEnter = DefaultAnswer::Yes;  // No where the command replaces or removes
  };
  const std::string before = Tree();
  const std::vector<Case> cases{
      {&Ui::TtreeSet_f::sbAutoAdd, kAutoAddQuestion, false, "Org(Sales(Ann),Team(North))"},
      {&Ui::TtreeSet_f::sbAutoAdd, kAutoAddQuestion, true,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid))"},
      {&Ui::TtreeSet_f::sbAddNoActive, kAddInactiveQuestion, true,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid),G(Old))"},
      {&Ui::TtreeSet_f::sbaDelNoActive, kDeleteInactiveQuestion, true,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid),G)", DefaultAnswer::No},
      {&Ui::TtreeSet_f::ReCr_SB, kNewHierarchyQuestion, false,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid),G)", DefaultAnswer::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    dialogs_->ExpectConfirm(c.yes, Tr(c.question) + " ?");
    QTest::mouseClick(ui().*c.button, Qt::LeftButton);
    std::string tree = Tree();
    const std::size_t at = tree.find(SInactiveUsers);
    if (at != std::string::npos) tree.replace(at, SInactiveUsers.size(), "G");
    EXPECT_EQ(tree, c.tree);
    EXPECT_EQ(dialogs_->Pending(), 0u);
    EXPECT_EQ(dialogs_->Shown().back().defaultAnswer, c.onEnter);
  }
  // The status line tells what the last command came to.
  EXPECT_EQ(FromQ(w_->findChild<QLabel*>("StatusPanel1")->text()),
            Tr("Добавени потребители:") + " 0, " + Tr("премахнати:") + " 1");
  dialogs_->ExpectConfirm(true);
  QTest::mouseClick(ui().ReCr_SB, Qt::LeftButton);
  EXPECT_EQ(Tree(),
            W("Национална агенция за административно обслужване") + "(Books(Bob,Cid),Sales(Ann))");
}

// A long command used to say nothing while it ran, with every button drawn
// enabled: the wait cursor, a status text and the disabled panels show it
// runs, and all goes back when it is done.
TEST_F(BulkPagesTest, LongCommandShowsItRunsAndPutsTheWindowBack) {
  QLabel& status = *w_->findChild<QLabel*>("StatusPanel1");
  bool looked = false;
  dialogs_->OnShown([&](const testing::ShownDialog&) {
    looked = true;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(status.text(), QString::fromStdString(TrUtf8("Построяване …")));
    EXPECT_FALSE(ui().Panel4->isEnabled());
    EXPECT_FALSE(ui().Exit_SB->isEnabled());
    EXPECT_FALSE(ui().sbAutoAdd->isEnabled());
  });
  dialogs_->ExpectConfirm(true);
  QTest::mouseClick(ui().sbAutoAdd, Qt::LeftButton);
  dialogs_->OnShown({});
  EXPECT_TRUE(looked);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(ui().Panel4->isEnabled());
  EXPECT_TRUE(ui().Exit_SB->isEnabled());
  EXPECT_TRUE(ui().sbAutoAdd->isEnabled());
  EXPECT_FALSE(ui().sbImport->isEnabled());  // disabled before, and still
  EXPECT_EQ(FromQ(status.text()).rfind(Tr("Добавени потребители:"), 0), 0u);
}

TEST_F(BulkPagesTest, InDestOptionSendsInactiveUsersToTheirDepartment) {
  dialogs_->ExpectConfirm(true);
  QTest::mouseClick(ui().sbAutoAdd, Qt::LeftButton);
  QTest::mouseClick(ui().cbInDest, Qt::LeftButton);
  EXPECT_FALSE(ui().cbInspecDest->isChecked());
  EXPECT_FALSE(ui().cbRemDest->isEnabled());
  EXPECT_FALSE(ui().cbRemDest->isChecked());
  dialogs_->ExpectConfirm(true);
  QTest::mouseClick(ui().sbAddNoActive, Qt::LeftButton);
  EXPECT_EQ(Tree(), "Org(Sales(Ann),Team(North),Books(Bob,Cid,Old)," + SInactiveUsers + ")");
  // Back to the group: cbRemDest is on and may be cleared by hand again.
  QTest::mouseClick(ui().cbInspecDest, Qt::LeftButton);
  EXPECT_FALSE(ui().cbInDest->isChecked());
  EXPECT_TRUE(ui().cbRemDest->isEnabled());
  EXPECT_TRUE(ui().cbRemDest->isChecked());
}

TEST_F(BulkPagesTest, MissingUsersPageListsThemAndADoubleClickPlacesOne) {
  ui().PageControl1->setCurrentIndex(2);
  using Items_t = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Items(*ui().lbActMiss), (Items_t{{"Bob", 2}, {"Cid", 3}}));
  EXPECT_EQ(Items(*ui().lbNotActMiss), (Items_t{{"Old", 4}}));
  EXPECT_EQ(ui().pb->maximum(), 4);
  EXPECT_EQ(ui().pb->value(), 4);

  H().TV.SetSelected(H().TV.First()->Child(0));  // Sales
  QListWidget& list = *ui().lbActMiss;
  const QRect cid = list.visualItemRect(list.item(1));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cid.center());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cid.center());
  EXPECT_EQ(Tree(), "Org(Sales(Ann,Cid),Team(North))");
  EXPECT_EQ(s_.UserGroup(3), 10);
  EXPECT_EQ(list.count(), 2) << "the list stays until the page is entered again";

  ui().PageControl1->setCurrentIndex(0);
  ui().PageControl1->setCurrentIndex(2);
  EXPECT_EQ(Items(list), (Items_t{{"Bob", 2}}));
}

TEST_F(BulkPagesTest, EnterInTheSearchFieldShowsTheNextMatchAndKeepsTheFocus) {
  ui().TV->collapseAll();
  ui().edSeek->setFocus();
  QTest::keyClicks(ui().edSeek, "nor th");
  QTest::keyClick(ui().edSeek, Qt::Key_Return);
  const TreeNode* north = H().TV.First()->Child(1)->Child(0);
  EXPECT_EQ(H().TV.Selected(), north);
  EXPECT_EQ(FromQ(Panel0().text()), "\"NORTH\" " + SFound);
  const QModelIndex index = w_->TreeViewModel().indexOf(north);
  EXPECT_TRUE(ui().TV->isExpanded(index.parent()));
  EXPECT_TRUE(ui().TV->viewport()->rect().intersects(ui().TV->visualRect(index)));
  EXPECT_EQ(QApplication::focusWidget(), ui().edSeek);

  // A click on the button, for a text nothing matches: the selection stays.
  ui().edSeek->setText("zzz");
  QTest::mouseClick(ui().sbseek, Qt::LeftButton);
  EXPECT_EQ(H().TV.Selected(), north);
  EXPECT_EQ(FromQ(Panel0().text()), "\"ZZZ\" " + SNotFound);
  // Dropped characters only: nothing changes, the status line included.
  ui().edSeek->setText(" -.");
  QTest::mouseClick(ui().sbseek, Qt::LeftButton);
  EXPECT_EQ(FromQ(Panel0().text()), "\"ZZZ\" " + SNotFound);
}

// Fault guarded: the offers compared otherwise than the search (punctuation
// kept, case kept), or a chosen offer not selecting its node.
TEST_F(BulkPagesTest, TheSearchFieldOffersMatchingCaptionsAndAChoiceSelectsTheNode) {
  auto* seek = qobject_cast<TDropDownEdit*>(ui().edSeek);
  ASSERT_NE(seek, nullptr);
  seek->setFocus();
  QTest::keyClicks(seek, "-");
  EXPECT_FALSE(seek->DroppedDown()) << "a text that normalises to nothing offers nothing";
  QTest::keyClicks(seek, "n");
  ASSERT_TRUE(seek->DroppedDown());
  THintListBox* list = seek->ListInUse();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Ann");
  EXPECT_EQ(list->item(1)->text(), "North");
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_FALSE(seek->DroppedDown());
  EXPECT_EQ(seek->text(), "-n");

  seek->clear();
  QTest::keyClicks(seek, "N");
  ASSERT_TRUE(seek->DroppedDown());
  QTest::keyClicks(list, "o");
  list->Filter().TimerTick();  // the filter's delay, without waiting
  ASSERT_EQ(list->count(), 1);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(seek->DroppedDown());
  EXPECT_EQ(H().TV.Selected(), H().TV.First()->Child(1)->Child(0));
  EXPECT_EQ(seek->text(), "North");
}

// Fault guarded: the default department limited to the listed ones, or the
// list made once and stale after a department was added.
TEST_F(BulkPagesTest, TheDefaultDepartmentDropsDownTheActiveOnesAndTakesAnyText) {
  auto* dest = qobject_cast<TDropDownEdit*>(ui().edDefDest);
  ASSERT_NE(dest, nullptr);
  s_.AddDepartment(30, "Archive");
  s_.AddDepartment(40, "Closed", "F");
  dest->setFocus();
  QTest::keyClick(dest, Qt::Key_F4);
  ASSERT_TRUE(dest->DroppedDown());
  THintListBox* list = dest->ListInUse();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "Archive");
  EXPECT_EQ(list->item(2)->text(), "Sales");
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(dest->text(), "Archive");
  dest->setText(QString::fromUtf8("Нов отдел"));
  QTest::keyClick(dest, Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(dest->ListInUse(), Qt::Key_Escape);
  EXPECT_EQ(dest->text(), QString::fromUtf8("Нов отдел"));
}

}  // namespace
}  // namespace orgtree
