// The editor window used from the keyboard alone, with key presses delivered
// to its window as the platform delivers them: mnemonics, the tree's keys,
// the lists' keys, the window's shortcuts and the Tab order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "editor/ui/list_models.h"
#include "editor/ui/mnemonics.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
#include "support/text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

using testing::EditorSession;
using testing::Outline;
using testing::ScopedScriptedDialogs;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

TEST(Mnemonics, EachCaptionTakesAFreeLetterWordStartsFirst) {
  struct Case {
    QStringList captions, expected;
  };
  const Case cases[] = {
      {{"Exit", "Edit", "Save as text"}, {"&Exit", "E&dit", "&Save as text"}},
      {{"Save", "&Open", "Spare"}, {"&Save", "&Open", "S&pare"}},  // kept, and its letter taken
      {{"Drag&&Drop", "Delete"}, {"&Drag&&Drop", "D&elete"}},      // "&&" stays a literal '&'
      {{"Изход", "Изтриване от дървото"}, {"&Изход", "Изтриване &от дървото"}},
      {{"a", "A", "1"}, {"&a", "A", "&1"}},  // no letter left: none
  };
  for (const Case& c : cases)
    EXPECT_EQ(WithMnemonics(c.captions), c.expected) << c.captions.join('|').toStdString();
  QSet<QChar> taken{u'e'};
  EXPECT_EQ(WithMnemonics({"Exit"}, taken), QStringList{"E&xit"});  // a letter taken elsewhere
  EXPECT_TRUE(taken.contains(u'x'));
  EXPECT_EQ(WithoutMnemonic("&Drag&&Drop"), "Drag&Drop");
}

class EditorKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.AddSmallOrganisation();  // Org(Sales(U1),Books(U2),Team)
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
    w_->show();
    w_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
    ui().TV->expandAll();
  }

  Ui::TtreeSet_f& ui() { return w_->ui(); }
  Hierarchy& H() { return w_->H(); }
  TreeNode* Find(const char* caption) { return FindNodeByText(H().TV, caption); }
  std::string Tree() { return Outline(H().TV.First()); }
  // A key as the platform delivers it: to the focused widget, shortcuts first.
  void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(w_->windowHandle(), static_cast<Qt::Key>(key), modifiers);
  }
  // Alt with a letter of any alphabet.
  void AltLetter(QChar letter) {
    const int key = QKeySequence(QString(letter.toUpper()))[0].key();
    QTest::sendKeyEvent(QTest::Click, w_->windowHandle(), static_cast<Qt::Key>(key),
                        QString(letter), Qt::AltModifier);
  }
  void Focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(widget->hasFocus());
  }
  void SelectNode(const char* caption) {
    Focus(ui().TV);
    ui().TV->setCurrentIndex(w_->TreeViewModel().indexOf(Find(caption)));
    ASSERT_EQ(H().TV.Selected(), Find(caption));
  }

  EditorSession s_;
  std::unique_ptr<TtreeSet_f> w_;
};

// Every button, check box and page has a mnemonic of its own, and Alt with
// it works: the page's switches the page, the check box's toggles it.
TEST_F(EditorKeyboardTest, EveryButtonAndPageHasAMnemonicThatWorks) {
  QTabWidget& pages = *ui().PageControl1;
  const auto letterOf = [](const QString& caption) {
    const qsizetype at = caption.indexOf(QRegularExpression("&[^&]"));
    EXPECT_GE(at, 0) << caption.toStdString();
    return at < 0 ? QChar() : caption[at + 1].toLower();
  };
  // What is always shown: the tabs and the buttons outside the pages.
  std::set<QChar> shown;
  for (int i = 0; i < pages.count(); ++i)
    EXPECT_TRUE(shown.insert(letterOf(pages.tabText(i))).second) << i;
  int buttons = 0;
  for (QAbstractButton* button : w_->findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty() || button->objectName().isEmpty() ||
        button->objectName().startsWith("qt_") || button->objectName() == "sbSpecData")
      continue;
    ++buttons;
    if (pages.isAncestorOf(button)) continue;
    EXPECT_TRUE(shown.insert(letterOf(button->text())).second) << button->text().toStdString();
  }
  EXPECT_GE(buttons, 19);
  // Each page's own: none of the letters always shown, none twice.
  for (int i = 0; i < pages.count(); ++i) {
    std::set<QChar> page = shown;
    for (QAbstractButton* button : pages.widget(i)->findChildren<QAbstractButton*>()) {
      if (button->text().isEmpty() || button->objectName() == "sbSpecData") continue;
      EXPECT_TRUE(page.insert(letterOf(button->text())).second) << button->text().toStdString();
    }
  }

  // Alt with a page's letter shows the page; with a check box's, toggles it.
  Focus(ui().TV);
  const QChar page2 = letterOf(pages.tabText(1));
  AltLetter(page2);
  EXPECT_EQ(pages.currentIndex(), 1);
  const bool checked = ui().chkTextExport->isChecked();
  const QChar text = letterOf(ui().chkTextExport->text());
  AltLetter(text);
  // A button's mnemonic clicks it the animated way, from the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui().chkTextExport->isChecked() != checked; }));
}

// Del, F2 and Ins on the tree do what the menu's items do; the menu shows
// the keys.
TEST_F(EditorKeyboardTest, TreeKeysRunTheMenusCommands) {
  ScopedScriptedDialogs dialogs;
  SelectNode("Team");
  dialogs->ExpectInput(W("Екип"));
  Key(Qt::Key_F2);
  EXPECT_EQ(Tree(), W("Org(Sales(U1),Books(U2),Екип)"));

  dialogs->ExpectInput(W("Доставки"));
  SelectNode("Org");
  Key(Qt::Key_Insert);
  EXPECT_NE(Find(W("Доставки").c_str()), nullptr);
  EXPECT_EQ(H().TV.Selected()->Parent(), Find("Org"));

  SelectNode("U2");
  dialogs->ExpectConfirm(false);  // Enter's answer: the user stays
  Key(Qt::Key_Delete);
  EXPECT_NE(Find("U2"), nullptr);
  EXPECT_EQ(s_.UserState(2), "T");
  EXPECT_EQ(dialogs->Pending(), 0u);
}

// Enter or Insert on a user of the list places the user under the tree's
// selected department, as a double-click does.
TEST_F(EditorKeyboardTest, EnterAndInsertOnAUserPlaceTheUser) {
  w_->PositionOnUser(3);  // the list by name: U1, U2, U3
  SelectNode("Books");
  QListView& users = *ui().dblResols;
  Focus(&users);
  w_->UsersListModel().setKeyValue(3);
  Key(Qt::Key_Return);
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2,U3),Team)");

  H().TV.SetSelected(Find("Sales"));
  Focus(&users);
  w_->UsersListModel().setKeyValue(3);
  Key(Qt::Key_Insert);
  EXPECT_EQ(Tree(), "Org(Sales(U1,U3),Books(U2),Team)");  // from its other place too
  EXPECT_TRUE(H().FModified);
}

// Ctrl+F goes to the search field from anywhere; F5 reads the tree again
// from the database only while it holds no changes.
TEST_F(EditorKeyboardTest, CtrlFSearchesAndF5ReloadsOnlyWithoutChanges) {
  Focus(ui().TV);
  Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(ui().edSeek->hasFocus());

  s_.Exec("update IGROUP set IG_COMENT = 'Team B' where IG_ID = 6");
  Focus(ui().TV);
  Key(Qt::Key_F5);
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team B)");
  EXPECT_FALSE(H().FModified);

  ScopedScriptedDialogs dialogs;
  SelectNode("Team B");
  Key(Qt::Key_Delete);  // a virtual group goes without a question
  s_.Exec("update IGROUP set IG_COMENT = 'Team C' where IG_ID = 6");
  Key(Qt::Key_F5);
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2))");  // the change is kept
  EXPECT_TRUE(H().FModified);
}

// Tab goes through the window as it is laid out: the tree, the page, the
// bottom panels, the search field with its button, and Exit last.
TEST_F(EditorKeyboardTest, TabFollowsTheLayout) {
  Focus(ui().TV);
  std::vector<std::string> visited;
  for (int i = 0; i < 40 && visited.size() < 40; ++i) {
    Key(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus == ui().TV) break;
    visited.push_back(focus->objectName().toStdString());
  }
  const std::vector<std::string> expected = {"qt_tabwidget_tabbar",
                                             "tcPerGroup",
                                             "dblDest",
                                             "dblResols",
                                             "ReCr_SB",
                                             "cbInspecDest",
                                             "cbInDest",
                                             "cbRemDest",
                                             "sbAddNoActive",
                                             "sbaDelNoActive",
                                             "sbAutoAdd",
                                             "rbInsertBefore",
                                             "cbDelDeActive",
                                             "cbDragRes",
                                             "cbOneDest",
                                             "sbChart",
                                             "BitBtn1",
                                             "edSeek",
                                             "sbseek",
                                             "chkTextExport",
                                             "sbSaveTree",
                                             "sbReadtree",
                                             "sbChanges",
                                             "Exit_SB"};
  EXPECT_EQ(visited, expected);
}

}  // namespace
}  // namespace orgtree
