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
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "editor/core/bulk_build.h"
#include "editor/core/tree_search.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
#include "hierarchy/tree_keys.h"
#include "support/file_io.h"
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

// Each test seeds departments, users and hierarchy rows through the session, opens the window on
// that data, and drives it with QTest events. Results are read back as an outline string of the
// tree, list rows, status labels or database values. An answer to a confirmation has to be queued
// in the scripted dialogs before the click that raises the question. Expected captions in Cyrillic
// are written as UTF-8 and converted to Windows-1251 before they are compared with the tree's
// text.
std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

class BulkPagesTest : public ::testing::Test {
 protected:
  // The rows go in before the window is built, so its first tree already holds them. Of the four
  // users only Ann has a node: Bob and Cid are the active ones left out, and Old, stored with
  // state "F", the inactive one.
  void SetUp() override {
    s_.AddDepartment(10, "Sales");
    s_.AddDepartment(20, "Books");
    s_.AddUser(1, "Ann", 10);
    s_.AddUser(2, "Bob", 20);
    s_.AddUser(3, "Cid", 20);
    s_.AddUser(4, "Old", 20, "F");
    // Org(Sales(Ann),Team(North))
    Node(1, "###", 0, 0, "G", "Org", 0);
    // A key is its parent's key plus one character, and the depth is the key length less three:
    // "###" is 0, "###&" is 1, "###&#" is 2. '#' sorts before '&', which matches Sales standing
    // before Team.
    Node(2, "####", 0, 10, "G", "Sales", 1);
    Node(3, "#####", 1, 10, "R", "Ann", 2);
    Node(4, "###&", 0, 0, "V", "Team", 1);
    Node(5, "###&#", 0, 0, "V", "North", 2);
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
    w_->show();
    QApplication::setActiveWindow(w_.get());
    // Keyboard focus needs an active window. A failed ASSERT here also keeps the test body from
    // running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
  }

  void Node(int id, const char* key, int resId, int destId, const char* type, const char* caption,
            int depth) {
    s_.AddNode({id, key, resId, destId, type, caption, depth});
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
  TDropDownEdit* Seek() { return qobject_cast<TDropDownEdit*>(ui().edSeek); }
  // Keys as the display sends them: to the window, from where they reach the
  // focus widget, or the list of an open popup.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(w_->windowHandle(), key, modifiers);
  }
  void Type(const QString& text) {
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, w_->windowHandle(),
                          static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
  }
  // Longer than the typing pause after which the offers are made.
  static void Pause() { QTest::qWait(TListBoxFilterEngine::kDelayMs + 150); }
  QStringList Offered() {
    QStringList texts;
    THintListBox* list = Seek()->ListInUse();
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
  }

  // Members are destroyed in reverse order: the window goes first, while the session and the
  // scripted dialogs still exist.
  ScopedScriptedDialogs dialogs_;
  EditorSession s_;
  std::unique_ptr<TtreeSet_f> w_;
};

TEST_F(BulkPagesTest, BulkButtonsAskFirstAndNoChangesNothing) {
  struct Case {
    QPushButton* Ui::TtreeSet_f::*button;
    std::string question;
    bool yes;
    const char* tree;
    DefaultAnswer onEnter = DefaultAnswer::Yes;  // No where the command replaces or removes
  };
  const std::string before = Tree();
  // The new hierarchy's question names the tree it replaces and its size.
  const std::string replaces = Tr("Сегашното дърво ще бъде заменено. Възли в него:") + " 9\n";
  const std::vector<Case> cases{
      {&Ui::TtreeSet_f::sbAutoAdd, Tr(kAutoAddQuestion), false, "Org(Sales(Ann),Team(North))"},
      {&Ui::TtreeSet_f::sbAutoAdd, Tr(kAutoAddQuestion), true,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid))"},
      {&Ui::TtreeSet_f::sbAddNoActive, Tr(kAddInactiveQuestion), true,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid),G(Old))"},
      {&Ui::TtreeSet_f::sbaDelNoActive, Tr(kDeleteInactiveQuestion), true,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid),G)", DefaultAnswer::No},
      {&Ui::TtreeSet_f::ReCr_SB, replaces + Tr(kNewHierarchyQuestion), false,
       "Org(Sales(Ann),Team(North),Books(Bob,Cid),G)", DefaultAnswer::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    dialogs_->ExpectConfirm(c.yes, c.question + " ?");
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

// Fault guarded: the users a new hierarchy left out named only by the first
// twenty, with the rest in a log nobody was shown and no way to keep it.
TEST_F(BulkPagesTest, ManyLeftOutGoWholeToTheLogPageAndMayBeSavedAsAFile) {
  for (int i = 0; i < 240; ++i) s_.AddUser(100 + i, "U" + std::to_string(1000 + i), 10);
  const testing::TempDir dir;
  const std::string file = dir.File("left.txt");
  dialogs_->ExpectConfirm(true);  // the new hierarchy
  dialogs_->ExpectConfirm(true);  // the offer of the whole list as a file
  dialogs_->ExpectSaveFile(file);
  QTest::mouseClick(ui().ReCr_SB, Qt::LeftButton);
  EXPECT_EQ(dialogs_->Pending(), 0u);
  const std::size_t leftOut = 241 - kMaxChildren;  // Ann and the 240 in Sales
  const std::string offer = dialogs_->Texts()[1];
  EXPECT_EQ(std::count(offer.begin(), offer.end(), '\n'), 23) << "20 names, the rest, the offer";
  EXPECT_EQ(ui().PageControl1->currentIndex(), 1);
  const QStringList log = ui().mmLogs->toPlainText().split('\n');
  EXPECT_EQ(log.size(), static_cast<int>(leftOut) + 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), log.back()), 1);
  const std::string saved = ReadWholeFile(file);
  EXPECT_EQ(static_cast<std::size_t>(std::count(saved.begin(), saved.end(), '\n')), leftOut + 1);
  EXPECT_NE(saved.find(FromQ(log.back()) + "\r\n"), std::string::npos);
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
  // Puts Books into the tree first, so that Old's department has a node to receive him.
  QTest::mouseClick(ui().sbAutoAdd, Qt::LeftButton);
  QTest::mouseClick(ui().cbInDest, Qt::LeftButton);
  EXPECT_FALSE(ui().cbInspecDest->isChecked());
  EXPECT_FALSE(ui().cbRemDest->isEnabled());
  EXPECT_FALSE(ui().cbRemDest->isChecked());
  dialogs_->ExpectConfirm(true);
  QTest::mouseClick(ui().sbAddNoActive, Qt::LeftButton);
  // The inactive group is still created, but stays empty because Old went under Books.
  EXPECT_EQ(Tree(), "Org(Sales(Ann),Team(North),Books(Bob,Cid,Old)," + SInactiveUsers + ")");
  // Back to the group: cbRemDest is on and may be cleared by hand again.
  QTest::mouseClick(ui().cbInspecDest, Qt::LeftButton);
  EXPECT_FALSE(ui().cbInDest->isChecked());
  EXPECT_TRUE(ui().cbRemDest->isEnabled());
  EXPECT_TRUE(ui().cbRemDest->isChecked());
}

// The missing-users page read every user with the window drawn idle and
// left the progress bar full: the fill runs as a long command does.
TEST_F(BulkPagesTest, MissingUsersPageShowsItRunsAndClearsTheBar) {
  QLabel& status = *w_->findChild<QLabel*>("StatusPanel1");
  const QString before = status.text();
  int highest = 0;
  bool looked = false;
  const QMetaObject::Connection seen =
      QObject::connect(ui().pb, &QProgressBar::valueChanged, [&](int value) {
        highest = std::max(highest, value);
        looked = true;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_EQ(status.text(),
                  QString::fromStdString(TrUtf8("Търсене на липсващите потребители …")));
        EXPECT_FALSE(ui().Panel4->isEnabled());
        EXPECT_FALSE(ui().sbAutoAdd->isEnabled());
        EXPECT_FALSE(ui().ReCr_SB->isEnabled());
      });
  ui().PageControl1->setCurrentIndex(2);
  QObject::disconnect(seen);
  EXPECT_TRUE(looked);
  EXPECT_EQ(highest, 4);                                // every user of the database read
  EXPECT_EQ(ui().pb->value(), ui().pb->minimum() - 1);  // cleared
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(ui().Panel4->isEnabled());
  EXPECT_TRUE(ui().sbAutoAdd->isEnabled());
  EXPECT_TRUE(ui().ReCr_SB->isEnabled());
  EXPECT_EQ(status.text(), before);
  EXPECT_EQ(ui().lbActMiss->count(), 2);
}

TEST_F(BulkPagesTest, MissingUsersPageListsThemAndADoubleClickPlacesOne) {
  ui().PageControl1->setCurrentIndex(2);
  using Items_t = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Items(*ui().lbActMiss), (Items_t{{"Bob", 2}, {"Cid", 3}}));
  EXPECT_EQ(Items(*ui().lbNotActMiss), (Items_t{{"Old", 4}}));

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
  // With everything collapsed, an expanded parent afterwards can only come from the search.
  ui().TV->collapseAll();
  ui().edSeek->setFocus();
  // The space and the lower case are deliberate: the text is searched as "NORTH", the form the
  // status line quotes.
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
  TDropDownEdit* seek = Seek();
  seek->setFocus();
  Type("-");
  EXPECT_FALSE(seek->DroppedDown()) << "a text that normalises to nothing offers nothing";
  Type("n");
  ASSERT_TRUE(seek->DroppedDown());
  THintListBox* list = seek->ListInUse();
  EXPECT_EQ(Offered(), (QStringList{"Ann", "North"}));
  Key(Qt::Key_Escape);
  EXPECT_FALSE(seek->DroppedDown());
  EXPECT_EQ(seek->text(), "-n");

  seek->clear();
  Type("No");
  ASSERT_TRUE(seek->DroppedDown());
  Pause();
  ASSERT_EQ(list->count(), 1);
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  EXPECT_FALSE(seek->DroppedDown());
  EXPECT_EQ(H().TV.Selected(), H().TV.First()->Child(1)->Child(0));
  EXPECT_EQ(seek->text(), "North");
  // The status panel tells the choice as a search does.
  EXPECT_EQ(FromQ(Panel0().text()), "\"NORTH\" " + SFound);

  // A click on an offer chooses it too.
  seek->clear();
  Type("n");
  ASSERT_TRUE(seek->DroppedDown());
  const QPoint ann = list->visualItemRect(list->item(0)).center();
  QTest::mouseClick(seek->Popup()->windowHandle(), Qt::LeftButton, {},
                    list->viewport()->mapTo(seek->Popup(), ann));
  EXPECT_FALSE(seek->DroppedDown());
  EXPECT_EQ(H().TV.Selected(), H().TV.First()->Child(0)->Child(0));
  EXPECT_EQ(FromQ(Panel0().text()), "\"ANN\" " + SFound);
}

// Fault guarded: once the filter's pause had passed, Enter took the
// alphabetically first offer (and replaced the typed text) instead of
// searching on from the selected node; a typed space chose the current row.
TEST_F(BulkPagesTest, EnterAfterThePauseSearchesOnInTreeOrderAndASpaceIsText) {
  TreeNode* org = H().TV.First();
  TreeNode* sales = org->Child(0);
  TreeNode* ann = sales->Child(0);
  TreeNode* team = org->Child(1);
  H().TV.SetSelected(org);
  Seek()->setFocus();
  Type("a");
  ASSERT_TRUE(Seek()->DroppedDown());
  Pause();
  EXPECT_EQ(Offered(), (QStringList{"Ann", "Sales", "Team"}));
  Key(Qt::Key_Return);
  EXPECT_FALSE(Seek()->DroppedDown());
  EXPECT_EQ(H().TV.Selected(), sales) << "the next match in tree order, not the first offer";
  EXPECT_EQ(Seek()->text(), "a");
  EXPECT_EQ(FromQ(Panel0().text()), "\"A\" " + SFound);
  Key(Qt::Key_Return);
  EXPECT_EQ(H().TV.Selected(), ann);
  Key(Qt::Key_Return);
  EXPECT_EQ(H().TV.Selected(), team);

  Seek()->clear();
  Type("t");
  ASSERT_TRUE(Seek()->DroppedDown());
  Pause();
  Type(" e");
  EXPECT_EQ(Seek()->text(), "t e");
  EXPECT_TRUE(Seek()->DroppedDown());
  EXPECT_EQ(Seek()->ListInUse()->ItemIndex(), -1) << "the space chose a row";
  Key(Qt::Key_Return);
  EXPECT_EQ(H().TV.Selected(), team) << "the only match, found again";
  EXPECT_EQ(Seek()->text(), "t e");
  EXPECT_EQ(FromQ(Panel0().text()), "\"TE\" " + SFound);
}

// Fault guarded: the delayed filter choosing its first item again after the
// arrow keys had moved, so that Enter took another offer or department.
TEST_F(BulkPagesTest, ArrowsThenAPauseThenEnterTakeTheOfferMovedTo) {
  TreeNode* sales = H().TV.First()->Child(0);
  H().TV.SetSelected(sales);
  Seek()->setFocus();
  Type("a");
  Pause();
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Pause();
  Key(Qt::Key_Return);
  EXPECT_EQ(Seek()->text(), "Sales") << "a search would have gone to Ann";
  EXPECT_EQ(H().TV.Selected(), sales);
  EXPECT_EQ(FromQ(Panel0().text()), "\"SALES\" " + SFound);

  s_.AddDepartment(30, "Accounts");
  ui().PageControl1->setCurrentIndex(1);
  auto* dest = qobject_cast<TDropDownEdit*>(ui().edDefDest);
  ASSERT_NE(dest, nullptr);
  dest->setFocus();
  Key(Qt::Key_F4);
  ASSERT_TRUE(dest->DroppedDown());
  Type("s");
  Pause();
  ASSERT_EQ(dest->ListInUse()->count(), 3);  // Accounts, Books, Sales
  EXPECT_EQ(dest->ListInUse()->ItemIndex(), 0);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Pause();
  Key(Qt::Key_Return);
  EXPECT_EQ(dest->text(), "Sales");
}

TEST_F(BulkPagesTest, ACharacterOutsideTheCodePageIsNotFound) {
  TreeNode* sales = H().TV.First()->Child(0);
  H().TV.SetSelected(sales);
  Seek()->setFocus();
  Type(QString::fromUtf8("ā"));
  EXPECT_FALSE(Seek()->DroppedDown());
  Key(Qt::Key_Return);
  EXPECT_EQ(Panel0().text(), QString::fromUtf8("\"Ā\" ") + ToQ(SNotFound));
  EXPECT_EQ(H().TV.Selected(), sales);
  // With the offers open: they go, and so does the popup.
  Seek()->clear();
  Type(QString::fromUtf8("nü"));
  Pause();
  EXPECT_FALSE(Seek()->DroppedDown());
  Key(Qt::Key_Return);
  EXPECT_EQ(Panel0().text(), QString::fromUtf8("\"NÜ\" ") + ToQ(SNotFound));
  EXPECT_EQ(H().TV.Selected(), sales);
}

// Fault guarded: the first click on the search button only closed the
// popup; Tab left the popup open over a field that no longer had the focus.
TEST_F(BulkPagesTest, WithTheOffersOpenTheButtonSearchesAndTabMovesOn) {
  H().TV.SetSelected(H().TV.First());
  Seek()->setFocus();
  Type("a");
  ASSERT_TRUE(Seek()->DroppedDown());
  QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {},
                    ui().sbseek->mapTo(w_.get(), ui().sbseek->rect().center()));
  EXPECT_FALSE(Seek()->DroppedDown());
  EXPECT_EQ(H().TV.Selected(), H().TV.First()->Child(0));
  EXPECT_EQ(FromQ(Panel0().text()), "\"A\" " + SFound);

  Seek()->setFocus();
  Type("n");
  ASSERT_TRUE(Seek()->DroppedDown());
  Key(Qt::Key_Tab);
  EXPECT_FALSE(Seek()->DroppedDown());
  EXPECT_FALSE(HintListForm()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), ui().sbseek);
  EXPECT_EQ(Seek()->text(), "an");
}

// Fault guarded: offers made once from the first letter (at most 200) and
// only narrowed by the later ones, so that most matches were never offered.
TEST_F(BulkPagesTest, OffersAreRemadeFromTheWholeTextWithACountOfTheRest) {
  TreeNode* team = H().TV.First()->Child(1);
  {
    TreeUpdateScope bulk(H().TV);
    for (int i = 0; i < 250; ++i) H().TV.AddChild(team, "Nord " + std::to_string(i));
  }
  H().TV.SetSelected(team);
  Seek()->setFocus();
  Type("o");
  ASSERT_TRUE(Seek()->DroppedDown());
  Type("r");
  Pause();
  THintListBox* list = Seek()->ListInUse();
  // Org, North and the 250 Nords: 200 shown, the last line counts the rest.
  const std::vector<TreeNode*> shown = MatchingNodes(H().TV, "or", 200);
  ASSERT_EQ(list->count(), 201);
  QStringList expected;
  for (const TreeNode* node : shown) expected << ToQ(node->Text());
  expected.sort();
  QStringList offered = Offered();
  ASSERT_EQ(offered.takeLast(), QString::fromUtf8("… и още 52"));
  offered.sort();
  EXPECT_EQ(offered, expected);
  Type("th");
  Pause();
  EXPECT_EQ(Offered(), QStringList{"North"});
  // Choosing the last line runs the search from the selected node.
  for (int i = 0; i < 2; ++i) Key(Qt::Key_Backspace);
  Pause();
  ASSERT_EQ(list->count(), 201);
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  EXPECT_FALSE(Seek()->DroppedDown());
  EXPECT_EQ(Seek()->text(), "or");
  EXPECT_EQ(H().TV.Selected(), team->Child(0)) << "North, after Team";
  EXPECT_EQ(FromQ(Panel0().text()), "\"OR\" " + SFound);
}

// Fault guarded: the default department limited to the listed ones, or the
// list made once and stale after a department was added.
TEST_F(BulkPagesTest, TheDefaultDepartmentDropsDownTheActiveOnesAndTakesAnyText) {
  auto* dest = qobject_cast<TDropDownEdit*>(ui().edDefDest);
  ASSERT_NE(dest, nullptr);
  // Both departments are added after the window was built, so Archive appears only if the list is
  // read when it drops down. Closed has state "F" and is left out, which gives Archive, Books,
  // Sales.
  s_.AddDepartment(30, "Archive");
  s_.AddDepartment(40, "Closed", "F");
  dest->setFocus();
  QTest::keyClick(dest, Qt::Key_F4);
  ASSERT_TRUE(dest->DroppedDown());
  THintListBox* list = dest->ListInUse();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "Archive");
  EXPECT_EQ(list->item(2)->text(), "Sales");
  // One Down lands on the first row, not past it, so Return takes Archive.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(dest->text(), "Archive");
  // This text names no department; opening the list and leaving it with Escape must not replace
  // it.
  dest->setText(QString::fromUtf8("Нов отдел"));
  QTest::keyClick(dest, Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(dest->ListInUse(), Qt::Key_Escape);
  EXPECT_EQ(dest->text(), QString::fromUtf8("Нов отдел"));
}

}  // namespace
}  // namespace orgtree
