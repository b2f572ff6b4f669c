#include "support/widgets/hint_popups.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/text.h"
#include "support/widgets/drop_down_edit.h"
#include "support/widgets/menu.h"
#include "support/widgets/qt_text.h"

namespace orgtree {
namespace {

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Wider than a popup may grow (half the screen).
// Types Cyrillic text as an X keyboard does: the key code is the upper-case
// character, the text the character itself.
void Type(QWidget* widget, const QString& text) {
  // For "с" (U+0441) the key is 0x0421 and the text stays U+0441; Click sends a press and a
  // release.
  for (QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()),
                        QString(c), Qt::NoModifier);
}

const char* const kLong =
    "Дирекция за административно, правно, информационно и финансово обслужване на "
    "териториалните звена";

// An owner in a window, with Cyrillic items, and what its events told.
struct Owner : ::testing::Test {
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    edit = new TDropDownEdit(&window);
    layout->addWidget(edit);
    button = new QPushButton("next", &window);  // after the edit in the focus chain
    layout->insertWidget(0, button);            // above it, where the popup does not cover it
    QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
    edit->SetItems({W("Счетоводство"), W("Администрация"), W("Склад"), W(kLong), W("ИТ отдел")});
    edit->Core().OnCloseUp = [this] { ++closeUps; };
    edit->Core().OnSelect = [this] { ++selects; };
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    if (edit->DroppedDown()) edit->CloseUp(false);
  }
  void Open(bool multi = false, unsigned char mode = 2) {
    edit->Core().FMultiSelect = multi;
    edit->FMode = mode;
    QTest::keyClick(edit, Qt::Key_F4);
    ASSERT_TRUE(edit->DroppedDown());
    ASSERT_TRUE(edit->Popup()->isVisible());
  }
  THintListBox* List() { return edit->ListInUse(); }
  QPoint Center(int row) { return List()->visualItemRect(List()->item(row)).center(); }
  int Row(const char* utf8) {
    for (int row = 0; row < List()->count(); ++row)
      if (List()->Text(row) == W(utf8)) return row;
    return -1;
  }
  QStringList Shown() {
    QStringList texts;
    for (int row = 0; row < List()->count(); ++row) texts << List()->item(row)->text();
    return texts;
  }

  // Keys and clicks as the display sends them: to a window, from where they
  // reach the open popup.
  void Key(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
  void TypeKeys(const QString& text) {
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, window.windowHandle(),
                          static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
  }
  void ClickInPopup(Qt::MouseButton button, const QPoint& inViewport) {
    QTest::mouseClick(edit->Popup()->windowHandle(), button, {},
                      List()->viewport()->mapTo(edit->Popup(), inViewport));
  }
  std::vector<int> Ticked() {
    std::vector<int> ticked;
    GetCheckedObjects(*List(), ticked);
    std::sort(ticked.begin(), ticked.end());
    return ticked;
  }

  QWidget window;
  TDropDownEdit* edit = nullptr;
  QPushButton* button = nullptr;
  int buttonClicks = 0;
  int closeUps = 0;
  int selects = 0;
};

TEST(CreatePopups, MakesBothPopupsHiddenBorderlessOnTopWithTheMarkMenu) {
  // CreatePopups keeps popups that already exist, and ones left by an earlier test might no longer
  // have their initial size.
  FreePopups();
  CreatePopups();
  ASSERT_TRUE(PopupsCreated());
  for (THookedForm* form : {HintListForm(), HintCheckListForm()}) {
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(122, 100));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
  }
  EXPECT_EQ(HintList()->parentWidget(), HintListForm());
  EXPECT_EQ(HintCheckList()->parentWidget(), HintCheckListForm());
  EXPECT_EQ(MarkMenu()->parent(), HintCheckListForm());
  const QStringList captions{Q("Маркирай всички"), Q("Отмаркирай всички"), Q("Обърни маркери"),
                             Q("Покажи само маркирани"), Q("Покажи само немаркирани")};
  const QList<QAction*> items = MarkMenu()->actions();
  ASSERT_EQ(items.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(items[i]->text(), captions[i]);
    EXPECT_EQ(ActionTag(items[i]), i + 1);
    EXPECT_TRUE(items[i]->isEnabled());
    EXPECT_FALSE(items[i]->isChecked());
    EXPECT_TRUE(items[i]->shortcut().isEmpty());
  }
  // Made once: a second call keeps the same windows.
  THookedForm* first = HintListForm();
  CreatePopups();
  EXPECT_EQ(HintListForm(), first);
  FreePopups();
  EXPECT_FALSE(PopupsCreated());
}

TEST_F(Owner, DropsDownUnderItselfByF4AltDownOrTheButtonWithTheItemsSorted) {
  Open();
  EXPECT_EQ(Shown(), (QStringList{Q("Администрация"), Q(kLong), Q("ИТ отдел"), Q("Склад"),
                                  Q("Счетоводство")}));
  // Object(row) leads back from a row to its item: row 0 shows "Администрация", which was given
  // second, thus 1.
  EXPECT_EQ(List()->Object(0), 1);
  const QPoint below = edit->mapToGlobal(QPoint(0, edit->height()));
  EXPECT_EQ(edit->Popup()->geometry().topLeft(), below);
  EXPECT_GE(edit->Popup()->width(), edit->width());
  EXPECT_EQ(edit->Popup(), HintListForm());
  // Closed before each further gesture, so DroppedDown() can be true only if that gesture opened
  // it.
  edit->CloseUp(false);
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(edit->DroppedDown());
  edit->CloseUp(false);
  edit->Button()->trigger();
  EXPECT_TRUE(edit->DroppedDown());
  EXPECT_EQ(ActiveDropDown, edit);
}

TEST_F(Owner, TypingNarrowsTheListAndEditsTheOwnersText) {
  edit->setText(Q("старо"));
  Open(false, 1);
  Type(List(), Q("с"));
  // "Администрация" has an "с" inside but is not listed: this mode matches only the start.
  EXPECT_EQ(Shown(), (QStringList{Q("Склад"), Q("Счетоводство")}));
  Type(List(), Q("к"));
  EXPECT_EQ(Shown(), QStringList{Q("Склад")});
  EXPECT_EQ(edit->text(), Q("ск"));
  QTest::keyClick(List(), Qt::Key_Backspace);
  EXPECT_EQ(Shown().size(), 2);
  EXPECT_EQ(edit->text(), Q("с"));
}

TEST_F(Owner, TheDelayedFilterRunsOnItsTimerAndThenEnterAccepts) {
  Open(false, 2);
  Type(List(), Q("ОТДЕЛ"));
  EXPECT_EQ(List()->count(), 5) << "filtered before the delay";
  // Calling the tick directly makes the test independent of the delay's length. "ОТДЕЛ" then finds
  // "ИТ отдел" in spite of its case and its place in the text.
  List()->Filter().TimerTick();  // the timer's expiry
  EXPECT_EQ(Shown(), QStringList{Q("ИТ отдел")});
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_FALSE(HintListForm()->isVisible());
  // The only row left is row 0, yet the owner gets 4, the item's position in SetItems.
  EXPECT_EQ(edit->Core().FItemIndex, 4);
  EXPECT_EQ(edit->text(), Q("ИТ отдел"));
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(closeUps, 1);
  EXPECT_EQ(ActiveDropDown, nullptr);
}

// Fault guarded: Enter in a free-text owner's popup with nothing chosen
// swallowing the owner's own Enter (the search of the editor's field).
TEST_F(Owner, EnterWithNothingChosenReachesAFreeTextOwner) {
  int returns = 0;
  QObject::connect(edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
  // The counter is not reset between passes, so the order matters: the pass without free text must
  // leave it at 0, and the next one brings it to 1.
  for (bool freeText : {false, true}) {
    edit->Core().FFreeText = freeText;
    Open();
    ASSERT_EQ(List()->ItemIndex(), -1);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(returns, freeText ? 1 : 0);
  }
}

TEST_F(Owner, EscapeCancelsAndKeepsTheChoice) {
  edit->SelectIndex(2);
  Open();
  QTest::keyClick(List(), Qt::Key_Down);
  QTest::keyClick(List(), Qt::Key_Escape);
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(edit->Core().FItemIndex, 2);
  EXPECT_EQ(edit->text(), Q("Склад"));
  EXPECT_EQ(closeUps, 1);
  EXPECT_TRUE(List()->FTypedText.empty());
}

TEST_F(Owner, AClickOnAnItemAcceptsIt) {
  Open();
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, Center(Row("Склад")));
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(edit->Core().FItemIndex, 2);
  EXPECT_EQ(edit->text(), Q("Склад"));
  EXPECT_EQ(closeUps, 1);
}

// Where the check box of a row is drawn.
QPoint CheckBoxCenter(THintListBox* list, int row) {
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.rect = list->visualItemRect(list->item(row));
  // Without HasCheckIndicator the style lays out no check box and would return an empty rectangle.
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = list->item(row)->text();
  return list->style()
      ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
      .center();
}

// Fault guarded: a click on a check box closing the popup, so only one item
// could ever be marked with the mouse.
TEST_F(Owner, AClickOnACheckBoxTogglesWithoutClosingAndAClickOnTheTextCloses) {
  Open(true);
  ASSERT_EQ(edit->Popup(), HintCheckListForm());
  const int store = Row("Склад");
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CheckBoxCenter(List(), store));
  EXPECT_TRUE(List()->Checked(store));
  EXPECT_TRUE(edit->DroppedDown());
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CheckBoxCenter(List(), store));
  EXPECT_FALSE(List()->Checked(store));
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                    CheckBoxCenter(List(), Row("ИТ отдел")));
  EXPECT_TRUE(edit->DroppedDown());
  // A click on the text marks the row as well as accepting: item 1 comes from here, item 4 from
  // the box clicked before, and item 2 was marked and unmarked again.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, Center(Row("Администрация")));
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(edit->Core().FMarked, (std::vector<int>{1, 4}));
  EXPECT_EQ(closeUps, 1);
}

TEST_F(Owner, TheMarkMenuWorksFromTheKeyboardAndTheChecksFollow) {
  edit->Core().FMarked = {0};
  Open(true);
  EXPECT_TRUE(List()->Checked(Row("Счетоводство")));
  QTest::keyClick(List(), Qt::Key_Menu);
  ASSERT_TRUE(MarkMenu()->isVisible());
  MarkMenu()->actions()[2]->trigger();  // "Обърни маркери"
  // trigger() runs the action without the menu's own handling of a click, so the menu stays open
  // until it is hidden here.
  MarkMenu()->hide();
  EXPECT_FALSE(List()->Checked(Row("Счетоводство")));
  EXPECT_TRUE(List()->Checked(Row("Склад")));
  // Item 0 alone was marked, so inverting leaves 1, 2, 3 and 4; FMarked follows while the popup is
  // still open.
  EXPECT_EQ(edit->Core().FMarked.size(), 4u);
  MarkMenu()->actions()[4]->trigger();  // "Покажи само немаркирани"
  EXPECT_EQ(Shown(), QStringList{Q("Счетоводство")});
  EXPECT_TRUE(edit->DroppedDown());
}

// Fault guarded: the popup staying open (or accepting) after its window lost
// the activation.
TEST_F(Owner, LosingTheActivationCancelsAPlainListAndAcceptsACheckList) {
  Open(false);
  QTest::keyClick(List(), Qt::Key_Down);
  edit->Popup()->close();  // what a click outside the popup does
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(edit->Core().FItemIndex, -1);
  EXPECT_EQ(closeUps, 1);
  Open(true);
  // Space marks the current row, here row 0, which is item 1.
  QTest::keyClick(List(), Qt::Key_Space);
  edit->Popup()->close();
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(edit->Core().FMarked, std::vector<int>{1});
  EXPECT_EQ(closeUps, 2);
}

// Fault guarded: the menu acting on the marks of the last close-up (the
// ticks made since were lost), and a right click choosing the row under the
// pointer, which Enter then ticked.
TEST_F(Owner, TheMarkMenuActsOnTheTicksAsTheyStandAndARightClickChoosesNoRow) {
  Open(true);
  THintCheckListBox* checks = HintCheckList();
  for (const char* name : {"Склад", "ИТ отдел"})
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CheckBoxCenter(List(), Row(name)));
  ASSERT_EQ(Ticked(), (std::vector<int>{2, 4}));
  for (int round = 0; round < 2; ++round) {
    ClickInPopup(Qt::RightButton, Center(Row("Администрация")));
    ASSERT_TRUE(MarkMenu()->isVisible());
    EXPECT_EQ(checks->ItemIndex(), -1) << "the right click chose a row";
    MarkMenu()->actions()[2]->trigger();  // "Обърни маркери"
    MarkMenu()->hide();
    EXPECT_TRUE(edit->DroppedDown());
    EXPECT_EQ(Ticked(), round == 0 ? (std::vector<int>{0, 1, 3}) : (std::vector<int>{2, 4}));
  }
  Key(Qt::Key_Return);
  EXPECT_FALSE(edit->DroppedDown());
  std::sort(edit->Core().FMarked.begin(), edit->Core().FMarked.end());
  EXPECT_EQ(edit->Core().FMarked, (std::vector<int>{2, 4}));
}

// Fault guarded: a tick lost when a filter hid its item, and with it the
// mark. The ticks survive a filter, which the plain filter rule would drop.
TEST_F(Owner, TicksSurviveAFilterThatHidesAndBringsBackTheirItems) {
  Open(true, 2);
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CheckBoxCenter(List(), Row("Склад")));
  TypeKeys(Q("отдел"));
  List()->Filter().TimerTick();  // the pause, without waiting
  ASSERT_EQ(Row("Склад"), -1);
  for (int i = 0; i < 5; ++i) Key(Qt::Key_Backspace);
  List()->Filter().TimerTick();
  ASSERT_GE(Row("Склад"), 0);
  EXPECT_TRUE(List()->Checked(Row("Склад")));
  TypeKeys(Q("отдел"));
  List()->Filter().TimerTick();
  ASSERT_EQ(Shown(), QStringList{Q("ИТ отдел")});
  Key(Qt::Key_Return);  // takes the shown item, keeps the hidden tick
  std::sort(edit->Core().FMarked.begin(), edit->Core().FMarked.end());
  EXPECT_EQ(edit->Core().FMarked, (std::vector<int>{2, 4}));
}

// Fault guarded: Tab moving the focus behind a popup that stayed open, and a
// click outside the popup that only closed it.
TEST_F(Owner, TabClosesAndMovesOnAndAClickOutsideReachesItsTarget) {
  Open(true);
  Key(Qt::Key_Down);
  Key(Qt::Key_Space);
  Key(Qt::Key_Tab);
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(QApplication::focusWidget(), button);
  EXPECT_EQ(edit->Core().FMarked, std::vector<int>{1}) << "a check list accepts, as on leaving";
  EXPECT_EQ(buttonClicks, 0);

  edit->setFocus();
  Open(false);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    button->mapTo(&window, button->rect().center()));
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(buttonClicks, 1) << "the first click reached the button";
  // On the owner itself the click only closes: its button does not reopen.
  Open(false);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    edit->mapTo(&window, QPoint(edit->width() - 8, edit->height() / 2)));
  EXPECT_FALSE(edit->DroppedDown());
}

// Fault guarded: the shared list opening scrolled as its last use left it,
// so that its first items were out of sight.
TEST_F(Owner, AListOpensAtItsTopWhateverItsLastUseScrolled) {
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("item " + std::to_string(100 + i));
  edit->SetItems(many);
  Open();
  Key(Qt::Key_End);
  ASSERT_GT(List()->verticalScrollBar()->value(), 0);
  Key(Qt::Key_Escape);
  Open();
  EXPECT_EQ(List()->verticalScrollBar()->value(), 0);
}

// An owner that remakes its items for each text: the list holds what it
// makes, and its last line stands for the owner's own Enter.
TEST_F(Owner, ARemakingOwnerRefillsAfterThePauseAndItsLastLineIsItsEnter) {
  int remakes = 0;
  edit->Core().FFreeText = true;
  edit->FFilterFromText = true;
  edit->OnRemake = [this, &remakes](int) {
    ++remakes;
    edit->SetItems({FromQ(edit->text()) + "1", FromQ(edit->text()) + "2"}, "more");
    return -1;
  };
  int returns = 0;
  QObject::connect(edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
  Open();
  TypeKeys("ab");
  EXPECT_EQ(remakes, 0) << "before the pause";
  List()->Filter().TimerTick();
  EXPECT_EQ(remakes, 1);
  EXPECT_EQ(Shown(), (QStringList{"ab1", "ab2", "more"}));
  Key(Qt::Key_Up);  // the last line
  Key(Qt::Key_Return);
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(edit->text(), "ab");
  EXPECT_EQ(returns, 1);
  EXPECT_EQ(selects, 0);
}

// Fault guarded: the pause ending after its owner was gone, calling into it.
TEST_F(Owner, APauseEndingAfterItsOwnerWentDoesNothing) {
  auto gone = std::make_unique<TDropDownEdit>(&window);
  gone->SetItems({"a1", "a2"});
  gone->OnRemake = [](int) { return -1; };
  gone->show();
  gone->setFocus();
  QTest::keyClick(gone.get(), Qt::Key_F4);
  ASSERT_TRUE(gone->DroppedDown());
  TypeKeys("a");
  gone.reset();
  HintList()->Filter().TimerTick();
  EXPECT_EQ(ActiveDropDown, nullptr);
}

TEST_F(Owner, ALongItemShowsItsHintAShortOneHidesItLeavingHidesIt) {
  Open();
  const int longRow = Row(kLong);
  QTest::mouseMove(List()->viewport(), Center(Row("Склад")));
  EXPECT_FALSE(List()->HintShown());
  QTest::mouseMove(List()->viewport(), Center(longRow));
  ASSERT_TRUE(List()->HintShown());
  EXPECT_EQ(List()->HintText(), Q(kLong));
  QTest::mouseMove(List()->viewport(), Center(Row("ИТ отдел")));
  EXPECT_FALSE(List()->HintShown());
  QTest::mouseMove(List()->viewport(), Center(longRow));
  ASSERT_TRUE(List()->HintShown());
  // sendEvent delivers at once and leaves the event with the caller, so it may live on the stack
  // and the hint can be checked on the next line.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(List(), &leave);
  EXPECT_FALSE(List()->HintShown());
}

}  // namespace
}  // namespace orgtree
