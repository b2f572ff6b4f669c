/*
 * Checks the window that TreeSetLayout builds on a plain QDialog: component kinds, texts, start
 * state, geometry, popup menu, tree images and a rendered picture. The fixture builds the layout
 * when it is constructed, shows the window in SetUp, and the tests then look components up by
 * object name. Geometry is read only after the event loop has run, because Qt applies layout
 * changes through posted events. A derived fixture selects the English catalogue first, and its
 * tests then translate the built window in place and repeat the text and fit checks. The free
 * helpers hold the fit and overlap rules, so the designed, the grown and the translated window are
 * measured alike.
 */
#include "editor/ui/treeset_layout.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <clocale>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/english_catalogue.h"
#include "support/i18n.h"

namespace orgtree {
namespace {

// The literals here are UTF-8, so the conversion is explicit and does not depend on the locale,
// which one test sets to "C".
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A button or label that shows a text.
bool HasCaption(const QWidget* widget) {
  // Only buttons (check boxes and radio buttons included) and labels count. A QGroupBox title is
  // neither, so the fit check does not measure it, and a button that shows only an icon is passed
  // over.
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    return !button->text().isEmpty();
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return !label->text().isEmpty();
  return false;
}

// No two shown components of one parent overlap (on the current page).
void ExpectNoOverlap(QWidget& window) {
  // findChildren returns descendants but not the window itself, so the window is put in first;
  // otherwise its direct children would never be compared with one another.
  std::vector<QWidget*> all = {&window};
  for (QWidget* widget : window.findChildren<QWidget*>()) all.push_back(widget);
  for (QWidget* parent : all) {
    std::vector<QWidget*> shown;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // isVisible() is false for components on tab pages that are not current, which limits the
      // check to the page shown. Child windows such as menus have screen positions of their own,
      // and unnamed or "qt_" widgets are internals that Qt may stack on purpose.
      if (child->isVisible() && !child->isWindow() && !child->objectName().isEmpty() &&
          !child->objectName().startsWith(QStringLiteral("qt_"))) {
        shown.push_back(child);
      }
    }
    // Starting j after i compares a pair once and never a widget with itself. Siblings share their
    // parent's coordinates, so the rectangles need no mapping. Touching is allowed: one 10 wide at
    // x 0 ends at column 9 and does not intersect one that starts at 10.
    for (size_t i = 0; i < shown.size(); ++i) {
      for (size_t j = i + 1; j < shown.size(); ++j) {
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << shown[i]->objectName().toStdString() << " overlaps "
            << shown[j]->objectName().toStdString();
      }
    }
  }
}

// With each page shown: every caption fits its control, the bottom panels
// hold their components, and no two shown components of one parent overlap.
void ExpectTidyOnEveryPage(QDialog& window) {
  // An ASSERT in this helper leaves only the helper; the calling test goes on, already marked as
  // failed.
  auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  ASSERT_NE(pages, nullptr);
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    // A page may be laid out only once it is shown, so the events have to run before sizes are
    // read.
    QApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (!HasCaption(widget) || !widget->isVisible()) continue;
      const std::string name = widget->objectName().toStdString();
      // The width must reach the size hint, which includes the room for the whole caption. The
      // height need only hold one line of the font, so a control flatter than its hint still
      // passes.
      EXPECT_GE(widget->width(), widget->sizeHint().width()) << name << " on page " << page;
      EXPECT_GE(widget->height(), widget->fontMetrics().height()) << name;
    }
    ExpectNoOverlap(window);
  }
  // Leaves the first page current again, the state the window starts in, for callers that go on
  // measuring.
  pages->setCurrentIndex(0);
  QApplication::processEvents();
  for (const char* name : {"Panel1", "Panel4"}) {
    const QWidget* panel = window.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(panel, nullptr);
    for (const QWidget* widget : panel->findChildren<QWidget*>()) {
      // The nested widget's origin is mapped into the panel's coordinates, where panel->rect()
      // starts at (0, 0). There is no visibility test here, so hidden components must lie within
      // the panel too.
      const QRect area(widget->mapTo(panel, QPoint()), widget->size());
      EXPECT_TRUE(panel->rect().contains(area)) << widget->objectName().toStdString();
    }
  }
}

// Gives the tests a freshly built and shown window with lookups by object name. Tests change
// texts, sizes and the current page freely, because gtest makes a new fixture object for each of
// them.
class TreeSetLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Until the window is shown, isVisible() is false for its children and their geometry is not
    // final. The posted layout events must be handled before a test measures.
    window_.show();
    QApplication::processEvents();
  }

  template <class T = QWidget>
  T* Get(const char* name) const {
    // Yields null when no descendant has both the name and the type T. The window itself is not
    // among the results, and neither are menu actions, which are not widgets; those are reached
    // through layout_.popup().
    return window_.findChild<T*>(QString::fromLatin1(name));
  }

  // The rectangle of a component in window coordinates.
  QRect Area(const char* name) const {
    const QWidget* widget = Get(name);
    // An unknown name gives an empty rectangle, with width 0 and right() -1, so a comparison with
    // a designed size fails instead of crashing.
    if (widget == nullptr) return {};
    return QRect(widget->mapTo(&window_, QPoint(0, 0)), widget->size());
  }

  // Every caption, title and hint of the window, as designed.
  void ExpectBulgarianTexts() const;

  // Must stay declared before layout_, which is constructed from it: members are built in order of
  // declaration and destroyed in reverse.
  QDialog window_;
  TreeSetLayout layout_{window_};
};

TEST_F(TreeSetLayoutTest, EveryComponentHasItsKind) {
  // The second entry is the class the component must be or derive from. "QAbstractButton" leaves
  // open whether a push button or a tool button is used, while "QListWidget" is narrower than
  // "QListView". The two menus can be listed because a QMenu is a widget as well.
  const std::vector<std::pair<const char*, const char*>> components = {
      {"TV", "QTreeView"},
      {"PageControl1", "QTabWidget"},
      {"TabSheet1", "QWidget"},
      {"TabSheet2", "QWidget"},
      {"tsNotInTree", "QWidget"},
      {"tcPerGroup", "QTabBar"},
      {"dblDest", "QListView"},
      {"dblResols", "QListView"},
      {"ReCr_SB", "QAbstractButton"},
      {"gb1", "QGroupBox"},
      {"cbInspecDest", "QCheckBox"},
      {"cbInDest", "QCheckBox"},
      {"cbRemDest", "QCheckBox"},
      {"sbAddNoActive", "QAbstractButton"},
      {"sbaDelNoActive", "QAbstractButton"},
      {"sbAutoAdd", "QAbstractButton"},
      {"sbSpecData", "QAbstractButton"},
      {"Label2", "QLabel"},
      {"mm", "QPlainTextEdit"},
      {"gbLogs", "QGroupBox"},
      {"mmLogs", "QPlainTextEdit"},
      {"sbFileSelect", "QAbstractButton"},
      {"sbImport", "QAbstractButton"},
      {"sbStop", "QAbstractButton"},
      {"Label3", "QLabel"},
      {"edSep", "QLineEdit"},
      {"edDefDest", "QLineEdit"},
      {"gbActMiss", "QGroupBox"},
      {"lbActMiss", "QListWidget"},
      {"gbNotActMiss", "QGroupBox"},
      {"lbNotActMiss", "QListWidget"},
      {"Panel1", "QFrame"},
      {"rgDDMode", "QGroupBox"},
      {"rbInsertBefore", "QRadioButton"},
      {"rbInsertInto", "QRadioButton"},
      {"cbDelDeActive", "QCheckBox"},
      {"gb2", "QGroupBox"},
      {"cbDragRes", "QCheckBox"},
      {"cbOneDest", "QCheckBox"},
      {"BitBtn1", "QAbstractButton"},
      {"Panel4", "QFrame"},
      {"Label1", "QLabel"},
      {"edSeek", "QLineEdit"},
      {"sbseek", "QAbstractButton"},
      {"chkTextExport", "QCheckBox"},
      {"sbSaveTree", "QAbstractButton"},
      {"sbReadtree", "QAbstractButton"},
      {"Exit_SB", "QAbstractButton"},
      {"StatusBar", "QStatusBar"},
      {"StatusPanel0", "QLabel"},
      {"StatusPanel1", "QLabel"},
      {"pb", "QProgressBar"},
      {"TV_PP", "QMenu"},
      {"miDesttype", "QMenu"},
  };
  for (const auto& [name, kind] : components) {
    const QWidget* widget = Get(name);
    // Stops at the first name not found, since the next line uses the pointer.
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_TRUE(widget->inherits(kind)) << name << " is a " << widget->metaObject()->className();
  }
}

// Shared by the test of the texts as built and the test after a translation without a catalogue,
// so both hold the window to the same table. Reading through Qt's property system lets one loop
// cover window titles, captions, box titles and tool tips.
void TreeSetLayoutTest::ExpectBulgarianTexts() const {
  struct Text {
    const char* name;
    const char* property;
    const char* utf8;
  };
  // Spelling, double spaces, trailing spaces and line breaks are part of the expectation, so do
  // not tidy these strings. In a title "&&" is how Qt is told to show a single ampersand; one "&"
  // would mark a shortcut letter.
  const std::vector<Text> texts = {
      {"TtreeSet_f", "windowTitle", "Построяване/редактиране найерархията в организацията"},
      {"ReCr_SB", "text", "Нова Йерархия"},
      {"ReCr_SB", "toolTip", "Създава йерархия като списък от отдели и служители в тях"},
      {"gb1", "title", "Неактивни потребители"},
      {"cbInspecDest", "text", "В специален отдел"},
      {"cbInspecDest", "toolTip",
       "Добавя неактивните потребители в специален отдел (ако ги няма в йерархията) "},
      {"cbInDest", "text", "В отделите"},
      {"cbInDest", "toolTip",
       "Включва неактивните потребители в отдела от който са били, ако отдела липсва - ги "
       "включва в отдел \"неактивни потребители\""},
      {"cbRemDest", "text", "Маха ги от отделите"},
      {"cbRemDest", "toolTip", "При включване на  неактивни потребители ги изтрива от отделите"},
      {"sbAddNoActive", "text", "Добавяне в йерархията"},
      {"sbAddNoActive", "toolTip",
       "Включва неактивните потребители  в дървото на йерархията (за справки и и настройки)"},
      {"sbaDelNoActive", "text", "Изтрива от йерархията"},
      {"sbaDelNoActive", "toolTip", "Изтрива всички неактивни потребители от дървото с йерархията"},
      {"sbAutoAdd", "text", "Авт. добавяне"},
      {"sbAutoAdd", "toolTip", "Добавя активните потребители(и отделите им) в ако ги няма"},
      {"sbSpecData", "text", "Спец. данни"},
      {"Label2", "text",
       "Въвеждане на данни за потребител в формат :\n"
       "Портр. име@[B]Име(име+фамилия)@[C]Парола@[D]Район@[E]Дирекция@[F]Отдел@\n"
       "[G]Пост@[H]Потр. Клас-N.A.@[I] Телефон@[J]ел. Поща@[K]Моб.телефон@[L]Кабинет"},
      {"gbLogs", "title", "Съобщения"},
      {"sbFileSelect", "text", "Избор"},
      {"sbImport", "text", "Въвеждане"},
      {"sbStop", "text", "Прекъсни"},
      {"Label3", "text", "Сепаратор"},
      {"edSep", "text", ";"},
      {"edDefDest", "text", "Ръководство"},
      {"edDefDest", "toolTip", "Отдел по подразбиране"},
      {"gbActMiss", "title", "Активни потребители, които липсват в йерархията"},
      {"gbNotActMiss", "title", "НЕ Активни потребители, които липсват в йерархията"},
      {"rgDDMode", "title", "При Драг&&Дроп в йерархията"},
      {"rbInsertBefore", "text", "Вмъква ПРЕДИ"},
      {"rbInsertInto", "text", "Вмъква В"},
      {"cbDelDeActive", "text", "При изтриване прави потребителя/отдела неактивен"},
      {"gb2", "title", "Опции при Drag&&Drop потребители  "},
      {"cbDragRes", "text", "Променя отдела на потребитля на този, в който се дропва"},
      {"cbDragRes", "toolTip",
       "Ако потребителят се среща само веднъж в йерархията и е отметнат се \r\n"
       "променя отдела на потребителя."},
      {"cbOneDest", "text", "Изтрива потребителя от йерархията,ако го има в други отдели"},
      {"BitBtn1", "text", ""},
      {"BitBtn1", "toolTip",
       "Попълва таблицата с вложеността на отделите\r\n"
       "Извиква се автоматично при натискане на бутон изход"},
      {"Label1", "text", "Търсене на :"},
      {"chkTextExport", "text", "Запис като текст"},
      {"sbSaveTree", "text", "Запис в файл"},
      {"sbSaveTree", "toolTip", "Записва дървото в йерархията в ъв файл"},
      {"sbReadtree", "text", "Четене от файл"},
      {"sbReadtree", "toolTip", "Прочита дървото с йерархията от файл(текущата се унищожава)"},
      {"Exit_SB", "text", "Изход"},
  };
  for (const Text& text : texts) {
    // Get searches only below the window, so the entry that stands for the window is resolved
    // here.
    const QWidget* widget = std::string(text.name) == "TtreeSet_f" ? &window_ : Get(text.name);
    ASSERT_NE(widget, nullptr) << text.name;
    // Compared as UTF-8 bytes, so a "\r\n" replaced by "\n" counts as a difference. An unknown
    // property name reads as an empty string.
    EXPECT_EQ(widget->property(text.property).toString().toStdString(), text.utf8)
        << text.name << "." << text.property;
  }

  const auto* pages = Get<QTabWidget>("PageControl1");
  // The count is asserted first because widget(i) is null for an index beyond the last page.
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->widget(0)->objectName(), "TabSheet1");
  EXPECT_EQ(pages->widget(1)->objectName(), "TabSheet2");
  EXPECT_EQ(pages->widget(2)->objectName(), "tsNotInTree");
  EXPECT_EQ(pages->tabText(0), U("Отдели/Потребители"));
  EXPECT_EQ(pages->tabText(1), U("Въвеждане на потр.от файл"));
  EXPECT_EQ(pages->tabText(2), U("Липсващи в йерархията"));

  // The captions of a tab bar are not properties of the widget, so they are checked apart from the
  // table.
  const auto* perGroup = Get<QTabBar>("tcPerGroup");
  ASSERT_EQ(perGroup->count(), 2);
  EXPECT_EQ(perGroup->tabText(0), U("По отдели"));
  EXPECT_EQ(perGroup->tabText(1), U("По име(азбучен ред)"));
}

TEST_F(TreeSetLayoutTest, TextsAreByteExact) { ExpectBulgarianTexts(); }

// Without a catalogue (C locale) the texts come back from it unchanged:
// CR LF, doubled ampersands and trailing spaces included.
TEST_F(TreeSetLayoutTest, TextsSurviveTranslationWithoutCatalogue) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  TranslateWidgetTexts(&window_);
  ExpectBulgarianTexts();
  // Menu actions are outside the table above, so two stand for them here: one text with a trailing
  // space, and one tip that equals the item's own text, which is what QAction returns when no tip
  // was set.
  EXPECT_EQ(layout_.popup().Delete_MI->text(), U("Изтриване "));
  EXPECT_EQ(layout_.popup().miNewDest->toolTip(), U("Нов Отдел"));
}

TEST_F(TreeSetLayoutTest, DefaultsAtStart) {
  const std::vector<std::pair<const char*, bool>> checks = {
      {"cbInspecDest", true},   {"cbInDest", false},      {"cbRemDest", true},
      {"cbDelDeActive", true},  {"cbDragRes", true},      {"cbOneDest", true},
      {"chkTextExport", false}, {"rbInsertBefore", true}, {"rbInsertInto", false},
  };
  for (const auto& [name, checked] : checks) {
    const auto* button = Get<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    // Without this a plain push button would pass for an unchecked box, as isChecked() is false
    // for it too.
    EXPECT_TRUE(button->isCheckable()) << name;
    EXPECT_EQ(button->isChecked(), checked) << name;
  }
  EXPECT_FALSE(Get("sbImport")->isEnabled());
  EXPECT_FALSE(Get("sbStop")->isEnabled());  // only while an import runs
  // isHidden() tells that the button itself was hidden. isVisible() would not do, since it is also
  // false for a button that merely sits on another tab page.
  EXPECT_TRUE(Get("sbSpecData")->isHidden());
  EXPECT_EQ(Get<QTabWidget>("PageControl1")->currentIndex(), 0);
  EXPECT_EQ(Get<QTabWidget>("PageControl1")->tabPosition(), QTabWidget::South);
  EXPECT_EQ(Get<QTabBar>("tcPerGroup")->currentIndex(), 0);
  EXPECT_TRUE(Get<QPlainTextEdit>("mm")->toPlainText().isEmpty());
  EXPECT_EQ(Get<QPlainTextEdit>("mm")->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(Get<QPlainTextEdit>("mmLogs")->toPlainText().isEmpty());
  // A new QProgressBar starts one below its minimum, at -1 for the default range, and counts as
  // not started. Equality here means the layout gave it a value.
  EXPECT_EQ(Get<QProgressBar>("pb")->value(), Get<QProgressBar>("pb")->minimum());

  // Push buttons of a dialog would otherwise take Enter away from edSeek.
  for (const char* name :
       {"ReCr_SB", "sbAddNoActive", "sbaDelNoActive", "sbAutoAdd", "sbFileSelect", "sbImport",
        "sbStop", "BitBtn1", "sbSaveTree", "sbReadtree", "sbChart", "sbChanges", "Exit_SB"}) {
    // Read as a property so that the list may mix button classes: a class without autoDefault
    // gives an invalid value, which converts to false.
    EXPECT_FALSE(Get(name)->property("autoDefault").toBool()) << name;
  }

  const auto* deactivate = Get<QCheckBox>("cbDelDeActive");
  EXPECT_TRUE(deactivate->font().bold());
  // For a check box the caption is drawn in the WindowText role; the Active group applies while
  // the window has the focus.
  EXPECT_EQ(deactivate->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
}

TEST_F(TreeSetLayoutTest, TreeViewBehaviour) {
  const auto* tree = Get<QTreeView>("TV");
  EXPECT_EQ(tree->indentation(), 21);
  // With no edit triggers the view does not open an editor on a key or a double click, so F2 stays
  // free for the popup item that has it as its shortcut.
  EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(tree->dragEnabled());
  EXPECT_TRUE(tree->acceptDrops());
  // Under this policy the view shows no menu itself but emits customContextMenuRequested, to which
  // a popup can be attached.
  EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_TRUE(tree->isHeaderHidden());
  // Equal to the size of the drawn images, so the view does not have to scale them.
  EXPECT_EQ(tree->iconSize(), QSize(kTreeImageSize, kTreeImageSize));
  EXPECT_TRUE(Get<QListView>("dblResols")->dragEnabled());
  EXPECT_TRUE(Get<QListView>("dblDest")->acceptDrops());
}

TEST_F(TreeSetLayoutTest, RegionSizes) {
  EXPECT_EQ(window_.size(), QSize(770, 451));
  EXPECT_EQ(window_.minimumSize(), QSize(770, 451));  // the design's size is the least

  const QRect tree = Area("TV");
  const QRect pages = Area("PageControl1");
  const QRect panel1 = Area("Panel1");
  const QRect panel4 = Area("Panel4");
  const QRect status = Area("StatusBar");
  EXPECT_EQ(pages.width(), 405);
  // QRect::right() and bottom() name the last pixel inside, so 770 columns end at 769 and 451 rows
  // at 450. That is also why neighbours are compared with "+ 1" below.
  EXPECT_EQ(pages.right(), 769);
  EXPECT_EQ(tree.left(), 0);
  // Between them the splitter's handle.
  EXPECT_EQ(tree.right() + 1 + Get<QSplitter>("spTreeLists")->handleWidth(), pages.left());
  EXPECT_EQ(panel1.height(), 60);
  EXPECT_EQ(panel4.height(), 31);
  EXPECT_EQ(panel1.width(), 770);
  EXPECT_EQ(panel4.width(), 770);
  // Top to bottom: tree and pages, Panel1, Panel4, status line.
  EXPECT_EQ(tree.bottom() + 1, panel1.top());
  EXPECT_EQ(pages.bottom() + 1, panel1.top());
  EXPECT_EQ(panel1.bottom() + 1, panel4.top());
  EXPECT_EQ(panel4.bottom() + 1, status.top());
  EXPECT_EQ(status.bottom(), 450);

  EXPECT_EQ(Area("pnLists").width(), 256);
  EXPECT_EQ(Area("dblDest").height(), 95);
  EXPECT_EQ(Area("dblDest").width(), 256);
  EXPECT_EQ(Area("dblResols").width(), 256);
  EXPECT_EQ(Area("BitBtn1").size(), QSize(25, 25));
  // The nesting button and the window show an image, and the button has a name for a reader.
  EXPECT_FALSE(Get<QAbstractButton>("BitBtn1")->icon().isNull());
  EXPECT_EQ(Get("BitBtn1")->accessibleName(), U("Попълване на вложеността на отделите"));
  EXPECT_FALSE(window_.windowIcon().isNull());
  EXPECT_EQ(Area("StatusPanel0").width(), 200);
  EXPECT_EQ(Area("StatusPanel1").width(), 250);
  EXPECT_LT(Area("StatusPanel0").right(), Area("StatusPanel1").left());
  EXPECT_TRUE(status.contains(Area("pb")));

  // The bulk buttons stand right of the lists; Exit_SB at Panel4's right end.
  EXPECT_GT(Area("ReCr_SB").left(), Area("pnLists").right());
  EXPECT_GT(Area("gb1").left(), Area("pnLists").right());
  // The 8 pixels allow for the panel's margin: at a width of 770 the button has to end at column
  // 761 or later.
  EXPECT_GE(Area("Exit_SB").right(), panel4.right() - 8);
  // rgDDMode shows its two choices side by side.
  EXPECT_EQ(Area("rbInsertBefore").top(), Area("rbInsertInto").top());
  EXPECT_LT(Area("rbInsertBefore").right(), Area("rbInsertInto").left());
}

TEST_F(TreeSetLayoutTest, NothingClippedOrOverlapping) { ExpectTidyOnEveryPage(window_); }

// The window used to be fixed at 770 x 451, however large the organisation:
// grown, the tree and the lists take the room, the bottom panels and the
// bulk buttons keep their height; back at the least size all is as designed.
TEST_F(TreeSetLayoutTest, GrownWindowGivesTheTreeAndTheListsTheRoom) {
  // The designed sizes are taken from the window before it grows, as the gains below are measured
  // against them.
  const QRect tree = Area("TV"), pages = Area("PageControl1"), lists = Area("dblResols");
  const int statusHeight = Area("StatusBar").height();
  // Adds 630 columns and 449 rows. The tree and the pages must gain more than 200 columns each, so
  // neither side of the splitter may take nearly everything, and more than 400 of the rows must
  // reach the tree and the resource list.
  window_.resize(1400, 900);
  QApplication::processEvents();
  EXPECT_EQ(window_.size(), QSize(1400, 900));
  EXPECT_GT(Area("TV").width(), tree.width() + 200);
  EXPECT_GT(Area("PageControl1").width(), pages.width() + 200);
  EXPECT_GT(Area("dblResols").width(), lists.width() + 200);
  EXPECT_GT(Area("dblResols").height(), lists.height() + 400);
  EXPECT_GT(Area("TV").height(), tree.height() + 400);
  // The last row of a window 900 high is 899, so the status line still ends at the window's lower
  // edge.
  EXPECT_EQ(Area("StatusBar").bottom(), 899);
  EXPECT_EQ(Area("StatusBar").height(), statusHeight);
  EXPECT_EQ(Area("Panel1").height(), 60);
  EXPECT_EQ(Area("Panel4").height(), 31);
  EXPECT_EQ(Area("Panel4").width(), 1400);
  EXPECT_EQ(Area("dblDest").height(), 95);
  EXPECT_EQ(Area("BitBtn1").size(), QSize(25, 25));
  EXPECT_GE(Area("Exit_SB").right(), Area("Panel4").right() - 8);
  ExpectTidyOnEveryPage(window_);

  // QWidget::resize bounds the request by the minimum size, which gives 770 x 451 here. The widths
  // that follow also show that the splitter returns to its designed division and does not keep the
  // one from the large window.
  window_.resize(600, 300);  // below the least: held at it
  QApplication::processEvents();
  EXPECT_EQ(window_.size(), QSize(770, 451));
  EXPECT_EQ(Area("PageControl1").width(), 405);
  EXPECT_EQ(Area("pnLists").width(), 256);
  EXPECT_EQ(Area("TV").width(), tree.width());
}

TEST_F(TreeSetLayoutTest, FontRequestsMsSansSerifAndShowsCyrillic) {
  const QFont font = window_.font();
  ASSERT_FALSE(font.families().isEmpty());
  // families() holds what was asked for, not what the system found, so this passes on machines
  // without that font. QFontInfo, used below, names the family really in use.
  EXPECT_EQ(font.families().front(), U("MS Sans Serif"));
  EXPECT_EQ(font.pointSize(), 8);
  // Whatever family serves it, the font has the Bulgarian letters.
  const QFont used = Get("cbDragRes")->font();
  const QFontMetrics metrics(used);
  for (const char32_t letter : std::u32string_view(U"АБВЖЩЪЮЯабвжщъюя")) {
    EXPECT_TRUE(metrics.inFontUcs4(letter)) << QFontInfo(used).family().toStdString();
  }
}

TEST_F(TreeSetLayoutTest, PopupMenuItemsInOrder) {
  const TreePopupMenu& popup = layout_.popup();
  ASSERT_NE(popup.TV_PP, nullptr);
  // As a child of the window the menu is destroyed with it, and Get and the window-wide searches
  // can find it.
  EXPECT_EQ(popup.TV_PP->parent(), &window_);
  struct Item {
    const char* name;
    const char* text;
  };
  const std::vector<Item> items = {
      {"N1", "Нова група - Виртуална"},
      {"Delete_MI", "Изтриване "},
      {"miSetName", "Промяна име на група"},
      {"miNewDest", "Нов Отдел"},
      {"miDestChef", "Шеф на отдел"},
      {"miPlaceinDest", "Вмъкване в отдела"},
      {"miDesttype", "Вид отдел"},
      {"miChart", "Схема на клона …"},
      {"miStaffList", "Списък на служителите …"},
      {"miSeek", "Търсене в дървото"},
      {"miReload", "Презареждане от базата данни"},
      {"miChanges", "Промени"},
  };
  QList<QAction*> actions;
  std::vector<std::string> separatedAfter;  // the items a separator follows
  for (QAction* action : popup.TV_PP->actions()) {
    if (action->isSeparator()) {
      // A separator has no name, so its place is recorded as the item before it. The menu
      // therefore has to begin with an item, as back() needs a list that is not empty.
      separatedAfter.push_back(actions.back()->objectName().toStdString());
    } else {
      actions << action;
    }
  }
  // Equal lengths are asserted first, because the loop and the checks further down index actions
  // by position.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(actions[i]->objectName().toStdString(), items[i].name);
    EXPECT_EQ(actions[i]->text().toStdString(), items[i].text) << items[i].name;
  }
  // Five separators split the twelve items into groups of 4, 2, 1, 2, 2 and 1. Two separators in a
  // row would show up as a repeated name.
  EXPECT_EQ(separatedAfter, (std::vector<std::string>{"miNewDest", "miPlaceinDest", "miDesttype",
                                                      "miStaffList", "miReload"}));
  EXPECT_EQ(popup.Delete_MI->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(popup.miSetName->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(popup.miNewDest->shortcut(), QKeySequence(Qt::Key_Insert));
  EXPECT_EQ(popup.miSeek->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  EXPECT_EQ(popup.miReload->shortcut(), QKeySequence(Qt::Key_F5));
  // Compares pointers, not texts: the struct must hand out the very actions that sit in the menu,
  // or handlers connected through it would never fire.
  EXPECT_EQ(popup.N1, actions[0]);
  EXPECT_EQ(popup.miPlaceinDest, actions[5]);
  EXPECT_EQ(popup.N1->toolTip(),
            U("Добавя нова група(от резолиращи и/или отдели),която не съществува  в таблицата "
              "на отделите"));
  // A submenu appears in its parent as its menuAction(). The name check above reads that action,
  // so the action needs the object name as well as the menu, which Get finds as a widget.
  EXPECT_EQ(popup.miDesttype->menuAction(), actions[6]);
  EXPECT_EQ(popup.miChart, actions[7]);
  EXPECT_EQ(popup.miStaffList, actions[8]);
  EXPECT_EQ(popup.miSeek, actions[9]);
  EXPECT_TRUE(popup.miDesttype->actions().isEmpty());
  EXPECT_EQ(popup.miChanges, actions[11]);
}

TEST(TreeImages, EightDistinctImagesOf18Pixels) {
  const QList<QPixmap> images = TreeImages();
  ASSERT_EQ(images.size(), kTreeImageCount);
  std::set<QByteArray> seen;
  for (int i = 0; i < images.size(); ++i) {
    // One common format with four bytes per pixel makes the alpha test meaningful and the raw
    // bytes of two images comparable.
    const QImage image = images[i].toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull()) << i;
    EXPECT_EQ(image.size(), QSize(kTreeImageSize, kTreeImageSize)) << i;
    int opaque = 0;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        // Partly transparent pixels, such as smoothed edges, count neither as drawn area nor as
        // colours.
        if (qAlpha(pixel) == 255) {
          ++opaque;
          colours.insert(pixel);
        }
      }
    }
    // A drawing, with a transparent surround: neither empty nor a filled square.
    EXPECT_GT(opaque, 40) << i;
    // At the 18 pixels of the test's name an image has 324 pixels, so between 41 and 323 of them
    // must be opaque.
    EXPECT_LT(opaque, kTreeImageSize * kTreeImageSize) << i;
    EXPECT_GE(colours.size(), 2u) << i;
    // The QByteArray copies the pixels, 18 x 18 x 4 = 1296 bytes, so the entry outlives the image
    // of this round.
    seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  // A set keeps equal entries once, so two identical images would leave it smaller than the image
  // count.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kTreeImageCount));
}

// The English catalogue of the build holds every window text except the
// default department, a department name of the data.
class TranslatedLayoutTest : public TreeSetLayoutTest {
 protected:
  // The catalogue is chosen before the window is shown, but the fixture's members, and so the
  // Bulgarian texts, already exist by then. That is why the tests call TranslateWidgetTexts
  // themselves.
  void SetUp() override {
    testing::ChooseEnglishCatalogue();
    TreeSetLayoutTest::SetUp();
  }
  // The choice outlasts the fixture, so it is undone here; otherwise later tests in the same
  // process could find English where they expect Bulgarian.
  void TearDown() override { testing::ChooseNoCatalogue(); }
};

bool HasCyrillic(const QString& text) {
  for (const QChar c : text) {
    // The range is Unicode's Cyrillic block, which holds the Bulgarian alphabet. It tells
    // look-alikes apart: the Cyrillic capital A is 0x410, the Latin one 0x41.
    if (c.unicode() >= 0x400 && c.unicode() <= 0x4FF) return true;
  }
  return false;
}

TEST_F(TranslatedLayoutTest, EveryWindowTextIsTranslated) {
  TranslateWidgetTexts(&window_);

  // Exact samples come first, one for most kinds of text; the sweep below then only looks for
  // Cyrillic left behind, which finds untranslated texts but not wrong translations.
  EXPECT_EQ(window_.windowTitle(), U("Building/editing the hierarchy of the organisation"));
  EXPECT_EQ(Get<QAbstractButton>("Exit_SB")->text(), U("Exit"));
  EXPECT_EQ(Get<QGroupBox>("rgDDMode")->title(), U("On drag&&drop in the hierarchy"));
  EXPECT_EQ(Get("cbDragRes")->toolTip(),
            U("If the user occurs only once in the hierarchy and this is checked, \r\n"
              "the user's department is changed."));
  EXPECT_EQ(Get<QTabWidget>("PageControl1")->tabText(2), U("Missing from the hierarchy"));
  EXPECT_EQ(Get<QTabBar>("tcPerGroup")->tabText(1), U("By name (alphabetical)"));
  EXPECT_EQ(layout_.popup().Delete_MI->text(), U("Delete "));
  EXPECT_EQ(layout_.popup().N1->toolTip(),
            U("Adds a new group (of users and/or departments) that does not exist in the "
              "table of departments"));
  // An item without a tip of its own keeps showing its text.
  EXPECT_EQ(layout_.popup().miNewDest->toolTip(), U("New department"));
  EXPECT_EQ(layout_.popup().miDesttype->title(), U("Kind of department"));
  EXPECT_EQ(Get<QLineEdit>("edDefDest")->text(), U("Ръководство"));
  EXPECT_EQ(Get<QLineEdit>("edSep")->text(), U(";"));

  QList<QWidget*> widgets = window_.findChildren<QWidget*>();
  // The search leaves out the window, whose title has to be checked as well.
  widgets.prepend(&window_);
  for (QWidget* widget : widgets) {
    const std::string name = widget->objectName().toStdString();
    EXPECT_FALSE(HasCyrillic(widget->windowTitle())) << name;
    EXPECT_FALSE(HasCyrillic(widget->toolTip())) << name;
    // The three classes exclude one another, so at most one assignment runs; other widgets keep an
    // empty caption and pass. Line edits are left out on purpose of the rule above: the default
    // department stays Bulgarian.
    QString caption;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) caption = button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) caption = label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) caption = group->title();
    EXPECT_FALSE(HasCyrillic(caption)) << name;
    // Covers the page titles as well, because a QTabWidget shows them through a QTabBar that is
    // its child.
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) EXPECT_FALSE(HasCyrillic(tabs->tabText(i))) << name;
    }
    // The popup menu is among the widgets, so its items and their tips are checked through its
    // actions.
    for (const QAction* action : widget->actions()) {
      EXPECT_FALSE(HasCyrillic(action->text())) << action->objectName().toStdString();
      EXPECT_FALSE(HasCyrillic(action->toolTip())) << action->objectName().toStdString();
    }
  }
}

TEST_F(TranslatedLayoutTest, EnglishTextsStillFit) {
  TranslateWidgetTexts(&window_);
  // English captions differ in length from the Bulgarian ones the sizes were designed for, so the
  // same rules are measured again. The helper runs the event loop before measuring, which lets the
  // new texts take effect.
  ExpectTidyOnEveryPage(window_);
}

// A small hierarchy with every node image, so the picture shows the tree.
void FillSampleTree(QStandardItemModel& model) {
  const QList<QPixmap> images = TreeImages();
  // Appends one row and returns it, so that the result can serve as a parent. appendRow hands the
  // item to its parent, and through the root to the model, so nothing is deleted here. The image
  // index must be below the number of tree images.
  auto node = [&images](QStandardItem* parent, const char* caption, int image) {
    auto* item = new QStandardItem(QIcon(images[image]), QString::fromUtf8(caption));
    parent->appendRow(item);
    return item;
  };
  QStandardItem* root = node(model.invisibleRootItem(), "Организация", 1);
  QStandardItem* management = node(root, "Ръководство", 2);
  node(management, "Иван Петров", 3);
  node(management, "Мария Георгиева", 3);
  QStandardItem* office = node(root, "Деловодство", 2);
  node(office, "Петър Илиев", 3);
  QStandardItem* group = node(root, "Комисия по качеството", 5);
  node(group, "Иван Петров", 3);
  QStandardItem* inactive = node(root, "Неактивни потребители", 5);
  node(inactive, "Стоян Колев", 6);
  // The nodes above use images 1, 2, 3, 5 and 6; these three add 0, 4 and 7, which completes the
  // eight.
  for (int image : {0, 4, 7}) node(root, "Образец", image);
}

// Renders the window with each page shown. With ORGTREE_LAYOUT_PNG set, the
// pictures are saved for a look: the first page there, page n beside it as
// <name>-<n>.png.
TEST_F(TreeSetLayoutTest, RendersEveryPage) {
  const char* file = std::getenv("ORGTREE_LAYOUT_PNG");
  QStandardItemModel model;
  FillSampleTree(model);
  auto* tree = Get<QTreeView>("TV");
  // The view does not own the model. The local model is destroyed before the fixture's window, and
  // the view lets go of it when that happens.
  tree->setModel(&model);
  // Has to follow setModel, since it expands the rows present at the time of the call.
  tree->expandAll();
  auto* pages = Get<QTabWidget>("PageControl1");
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    QApplication::processEvents();
    const QImage image = window_.grab().toImage();
    // grab() counts device pixels: at a ratio of 2 the picture is 1540 x 902.
    ASSERT_EQ(image.size(), QSize(770, 451) * window_.devicePixelRatio());
    std::set<QRgb> colours;
    // Every third pixel in both directions is enough to tell a drawn page from a blank one; at a
    // ratio of 1 that is 257 x 151 samples.
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 10u) << page;
    // Only the saving is skipped without a file name; the size and colour checks have already run
    // for this page.
    if (file == nullptr || *file == '\0') continue;
    QString name = QString::fromLocal8Bit(file);
    if (page > 0) {
      // With "look.png" the page at index 1 becomes "look-2.png". The first page keeps the given
      // name unchanged, and QImage::save picks the format from the suffix, so the name should end
      // in one Qt can write.
      if (name.endsWith(QStringLiteral(".png"))) name.chop(4);
      name += QStringLiteral("-%1.png").arg(page + 1);
    }
    EXPECT_TRUE(image.save(name)) << name.toStdString();
  }
}

}  // namespace
}  // namespace orgtree
