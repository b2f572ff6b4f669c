// The editor window's gestures through Qt's own event delivery: real drags
// started by pressing and moving the mouse over the views, and key presses
// on the tree, down to the commands and the database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/editor_session.h"
#include "common/scripted_dialogs.h"
#include "common/temp_dir.h"
#include "editor/ui/list_models.h"
#include "editor/ui/tree_drag_assist.h"
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
#include "hierarchy/tree_keys.h"
#include "support/text.h"
#include "ui_treeset.h"

namespace orgtree {
namespace {

// Qt's offscreen platform ends every drag at once: it has no drag and drop.
// The minimal platform runs Qt's own drag loop, which follows the mouse
// events the tests send, so the drags here are real ones. Set before main()
// creates the application.
const bool kMinimalPlatform = [] {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string_view(platform) == "offscreen")
    setenv("QT_QPA_PLATFORM", "minimal", 1);
  return true;
}();

using testing::EditorSession;
using testing::Outline;
using testing::ScopedScriptedDialogs;

std::string W(const char* utf8) { return Utf8ToWin1251(utf8); }

class EditorGesturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "minimal");
    s_.AddSmallOrganisation();  // Org(Sales(U1),Books(U2),Team)
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
    w_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w_.get()));
    ui().TV->expandAll();
  }

  Ui::TtreeSet_f& ui() { return w_->ui(); }
  Hierarchy& H() { return w_->H(); }
  TreeNode* Find(const char* caption) { return FindNodeByText(H().TV, caption); }
  std::string Tree() { return Outline(H().TV.First()); }

  // The centre of node's row, in the coordinates of the window.
  QPoint At(const TreeNode* node) {
    const QRect rect = ui().TV->visualRect(w_->TreeViewModel().indexOf(node));
    return ui().TV->viewport()->mapTo(w_.get(), rect.center());
  }
  QPoint AtUser(int row) {
    QListView& list = *ui().dblResols;
    const QRect rect = list.visualRect(w_->UsersListModel().index(row, 0));
    return list.viewport()->mapTo(w_.get(), rect.center());
  }
  QPoint AtWidget(const QWidget* widget) {
    return widget->mapTo(w_.get(), widget->rect().center());
  }
  void Click(const QWidget* widget) {
    QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, AtWidget(widget));
  }
  QPoint AtDestList() {
    QWidget& list = *ui().dblDest->viewport();
    return list.mapTo(w_.get(), list.rect().center());
  }

  // Presses the left button at from, moves the mouse far enough for the
  // view under it to start a drag, moves on to to and releases it there.
  void Drag(QPoint from, QPoint to) {
    QWindow* window = w_->windowHandle();
    RunSteps({
        [=] { QTest::mousePress(window, Qt::LeftButton, {}, from); },
        [=] { QTest::mouseMove(window, from + QPoint(0, QApplication::startDragDistance() + 4)); },
        [=] { QTest::mouseMove(window, (from + to) / 2); },
        [=] { QTest::mouseMove(window, to); },
        [=] { QTest::mouseRelease(window, Qt::LeftButton, {}, to); },
    });
  }

  // Runs the steps in turn from the event loop, each queueing the next before
  // it runs: the step that starts a drag waits in Qt's drag loop, and the
  // steps after it run inside that loop.
  static void RunSteps(std::vector<std::function<void()>> steps) {
    QEventLoop loop;
    std::size_t next = 0;
    std::function<void()> run = [&] {
      if (next == steps.size()) {
        loop.quit();
        return;
      }
      const std::function<void()>& step = steps[next++];
      QTimer::singleShot(0, run);
      step();
    };
    QTimer::singleShot(0, run);
    loop.exec();
  }

  EditorSession s_;
  std::unique_ptr<TtreeSet_f> w_;
};

TEST_F(EditorGesturesTest, DeleteKeyOnTheTreeDeletesTheSelectedNode) {
  ScopedScriptedDialogs dialogs;
  QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, At(Find("U1")));
  ASSERT_EQ(H().TV.Selected(), Find("U1"));
  QTest::keyClick(ui().TV, Qt::Key_F9);  // a key of no command does nothing
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team)");
  EXPECT_FALSE(H().FModified);

  dialogs->ExpectConfirm(true);  // cbDelDeActive is checked at start: the user becomes inactive
  QTest::keyClick(ui().TV, Qt::Key_Delete);
  EXPECT_EQ(Tree(), "Org(Sales,Books(U2),Team)");
  EXPECT_EQ(s_.UserState(1), "F");
  EXPECT_TRUE(H().FModified);

  dialogs->ExpectChoice(
      1, W("Да се направят ли потребителите от отдела, който се изтрива неактивни ?"));
  QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, At(Find("Books")));
  QTest::keyClick(ui().TV, Qt::Key_Delete, Qt::ShiftModifier);  // whatever the shift state
  EXPECT_EQ(Tree(), "Org(Sales,Team)");
  EXPECT_EQ(s_.DestState(20), "F");
  EXPECT_EQ(s_.UserState(2), "T");
}

TEST_F(EditorGesturesTest, TreeNodeDraggedOntoADepartmentMovesThere) {
  ScopedScriptedDialogs dialogs;
  ui().rbInsertInto->setChecked(true);  // "Вмъква В"
  Drag(At(Find("U2")), At(Find("Sales")));
  EXPECT_EQ(Tree(), "Org(Sales(U1,U2),Books,Team)");
  EXPECT_TRUE(H().FModified);
  // cbDragRes: the moved user's new department is written at once.
  EXPECT_EQ(s_.UserGroup(2), 10);
  EXPECT_EQ(H().TV.Selected(), Find("U2"));

  ui().rbInsertBefore->setChecked(true);  // "Вмъква ПРЕДИ"
  Drag(At(Find("Team")), At(Find("Sales")));
  EXPECT_EQ(Tree(), "Org(Team,Sales(U1,U2),Books)");
}

TEST_F(EditorGesturesTest, UserDraggedFromTheListIsPlacedBesideTheUserNode) {
  ScopedScriptedDialogs dialogs;
  w_->PositionOnUser(3);                 // every active user by name: U1, U2, U3
  QCoreApplication::sendPostedEvents();  // the lists' new layout
  ASSERT_EQ(w_->UsersListModel().rowCount(), 3);
  Drag(AtUser(2), At(Find("U1")));
  EXPECT_EQ(Tree(), "Org(Sales(U1,U3),Books(U2),Team)");
  EXPECT_EQ(H().TV.Selected(), Find("Sales"));  // the target stays selected
  EXPECT_EQ(s_.UserGroup(3), 10);
  EXPECT_EQ(ui().mmLogs->toPlainText(), QString::fromUtf8("U3 се мести в Sales"));
  EXPECT_TRUE(H().FModified);
}

TEST_F(EditorGesturesTest, DepartmentNodeDraggedOntoTheListIsLocatedThere) {
  ScopedScriptedDialogs dialogs;
  ASSERT_TRUE(w_->Lists().LocateDest(10));
  Drag(At(Find("Books")), AtDestList());
  EXPECT_EQ(w_->Lists().DestTable().FieldByName("DEST_ID").AsInteger(), 20);
  EXPECT_EQ(w_->DestListModel().keyValue(), 20);
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team)");
}

// A drop whose drag did not start in this window (no drag source) moves
// nothing; the department list does not even take it.
TEST_F(EditorGesturesTest, ForeignDropMovesNothing) {
  ScopedScriptedDialogs dialogs;
  const QModelIndex books = w_->TreeViewModel().indexOf(Find("Books"));
  std::unique_ptr<QMimeData> mime(w_->TreeViewModel().mimeData({books}));
  ASSERT_NE(mime, nullptr);
  QWidget* tree = ui().TV->viewport();
  const QPointF on = ui().TV->visualRect(w_->TreeViewModel().indexOf(Find("Sales"))).center();

  QDragEnterEvent enter(on.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(tree, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(on, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(tree, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team)");
  EXPECT_TRUE(H().FModified);

  QDragEnterEvent onList(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(ui().dblDest->viewport(), &onList);
  EXPECT_FALSE(onList.isAccepted());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// "Запис в файл" clicked with the text option clicked on or left off.
struct SaveClick {
  const char* name;
  bool asText;
  std::string expected;  // the file's bytes
};

// The hierarchy file of the fixture's table, record by record: IG_ID at 0,
// the key's length and bytes at 4, the type's at 36, the caption's at 42,
// IG_DEPTH at 196 (little-endian), every other byte zero.
std::string Record(char id, const std::string& key, char resId, char destId, const char* type,
                   const std::string& caption, char depth) {
  std::string r(200, '\0');
  r[0] = id;
  r[4] = static_cast<char>(key.size());
  r.replace(5, key.size(), key);
  r[28] = resId;
  r[32] = destId;
  r[36] = 1;
  r[37] = type[0];
  r[42] = static_cast<char>(caption.size());
  r.replace(43, caption.size(), caption);
  r[196] = depth;
  return r;
}

const SaveClick kSaveClicks[] = {
    {"Outline", true, "Org\r\n\tSales\r\n\t\tU1\r\n\tBooks\r\n\t\tU2\r\n\tTeam\r\n"},
    {"HierarchyFile", false,
     Record(1, "###", 0, 0, "G", "Org", 0) + Record(2, "####", 0, 10, "G", "Sales", 1) +
         Record(3, "#####", 1, 10, "R", "U1", 2) + Record(4, "###&", 0, 20, "G", "Books", 1) +
         Record(5, "###&#", 2, 20, "R", "U2", 2) + Record(6, "###(", 0, 0, "V", "Team", 1)},
};

TEST_F(EditorGesturesTest, SaveButtonWritesTheFileTheCheckBoxChooses) {
  for (const SaveClick& c : kSaveClicks) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.File("tree");
    ScopedScriptedDialogs dialogs;
    dialogs->ExpectSaveFile(path);
    if (c.asText != ui().chkTextExport->isChecked()) Click(ui().chkTextExport);
    ASSERT_EQ(ui().chkTextExport->isChecked(), c.asText);
    Click(ui().sbSaveTree);
    EXPECT_EQ(ReadFile(path), c.expected);
    EXPECT_EQ(dialogs->Shown().size(), 1u);
  }
}

// A saved file read back through the button restores the table the tree was
// built from, and the tree shows it again.
TEST_F(EditorGesturesTest, ReadButtonRestoresASavedFile) {
  testing::TempDir dir;
  const std::string path = dir.File("tree.igt");
  ScopedScriptedDialogs dialogs;
  dialogs->ExpectSaveFile(path);
  Click(ui().sbSaveTree);
  H().TV.Delete(Find("Team"));  // the reload brings it back
  s_.Exec("delete from IGROUP");
  s_.Exec(
      "insert into IGROUP (IG_ID, IG_KEY, IG_COMENT, IG_TYPE, IG_DEPTH) values (1, '###', "
      "'Other', 'G', 0)");

  dialogs->ExpectOpenFile(path);
  dialogs->ExpectConfirm(true);
  dialogs->ExpectMessage(W("Файлът") + " " + path + " " + W("беше въведен успешно"));
  Click(ui().sbReadtree);
  EXPECT_EQ(s_.Rows("IGROUP"), 6);
  EXPECT_EQ(s_.Scalar("select IG_COMENT from IGROUP where IG_ID = 5"), "U2");
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team)");
  EXPECT_EQ(dialogs->Pending(), 0u);
}

// ---- the selection, the status line, drags in a long tree ----

QString StatusText(const TtreeSet_f& w) {
  return w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
}

// Fault: collapsing the branch that held the selected user left the
// selection on the hidden user, and Delete removed a node the administrator
// could not see. A collapse that hides the selection selects the collapsed
// node; one that does not keeps it.
TEST_F(EditorGesturesTest, CollapseSelectsTheCollapsedNodeAndDeleteActsOnIt) {
  ScopedScriptedDialogs dialogs;
  QTreeView& tv = *ui().TV;
  const auto branchArrow = [&](const TreeNode* node) {
    const QRect rect = tv.visualRect(w_->TreeViewModel().indexOf(node));
    const QPoint arrow(rect.left() - tv.indentation() / 2, rect.center().y());
    return tv.viewport()->mapTo(w_.get(), arrow);
  };
  QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, At(Find("U1")));
  ASSERT_EQ(H().TV.Selected(), Find("U1"));

  QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, branchArrow(Find("Books")));
  ASSERT_FALSE(tv.isExpanded(w_->TreeViewModel().indexOf(Find("Books"))));
  EXPECT_EQ(H().TV.Selected(), Find("U1"));  // not in the collapsed branch

  QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, branchArrow(Find("Sales")));
  const QModelIndex sales = w_->TreeViewModel().indexOf(Find("Sales"));
  ASSERT_FALSE(tv.isExpanded(sales));
  EXPECT_EQ(H().TV.Selected(), Find("Sales"));
  EXPECT_EQ(tv.currentIndex(), sales);
  EXPECT_TRUE(tv.selectionModel()->isSelected(sales));  // highlighted

  dialogs->ExpectChoice(
      1, W("Да се направят ли потребителите от отдела, който се изтрива неактивни ?"));
  QTest::keyClick(&tv, Qt::Key_Delete);
  EXPECT_EQ(Tree(), "Org(Books(U2),Team)");
  EXPECT_EQ(StatusText(*w_), QString::fromUtf8("Изтрит: Sales"));
}

// A node a command selects inside a closed branch is shown: the branch
// opens and the row is highlighted, so the next command acts on what is seen;
// the status line says why nothing was added.
TEST_F(EditorGesturesTest, NodeSelectedInAClosedBranchIsShown) {
  ScopedScriptedDialogs dialogs;
  w_->PositionOnUser(1);  // every active user by name: U1, U2, U3
  QCoreApplication::sendPostedEvents();
  QTreeView& tv = *ui().TV;
  const QModelIndex sales = w_->TreeViewModel().indexOf(Find("Sales"));
  QTest::mouseClick(w_->windowHandle(), Qt::LeftButton, {}, At(Find("Sales")));
  tv.collapse(sales);
  ASSERT_EQ(H().TV.Selected(), Find("Sales"));

  // U1 stands under Sales already: the double-click selects it.
  QTest::mouseDClick(w_->windowHandle(), Qt::LeftButton, {}, AtUser(0));
  EXPECT_EQ(H().TV.Selected(), Find("U1"));
  EXPECT_TRUE(tv.isExpanded(sales));
  EXPECT_TRUE(tv.selectionModel()->isSelected(w_->TreeViewModel().indexOf(Find("U1"))));
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team)");
  EXPECT_EQ(StatusText(*w_), QString::fromUtf8("Не е добавен: потребителят вече е тук"));
}

// Fault: the tree started with no node selected, so the first double-click
// in a list placed nothing and said nothing.
TEST_F(EditorGesturesTest, FirstDoubleClickPlacesUnderTheRoot) {
  ScopedScriptedDialogs dialogs;
  EXPECT_EQ(H().TV.Selected(), Find("Org"));
  ASSERT_TRUE(w_->Lists().LocateDest(20));
  QCoreApplication::sendPostedEvents();
  const QRect row = ui().dblDest->visualRect(ui().dblDest->currentIndex());
  QTest::mouseDClick(w_->windowHandle(), Qt::LeftButton, {},
                     ui().dblDest->viewport()->mapTo(w_.get(), row.center()));
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team,Books)");
  EXPECT_EQ(StatusText(*w_), QString::fromUtf8("Добавен отдел: Books"));
}

// What the status line says after each gesture, in turn on one window.
struct StatusCase {
  const char* name;
  std::function<void()> gesture;
  const char* tree;
  const char* status;
};

TEST_F(EditorGesturesTest, EachGestureTellsItsOutcomeInTheStatusLine) {
  ScopedScriptedDialogs dialogs;
  testing::TempDir dir;
  const StatusCase cases[] = {
      {"tree node moved before a department", [&] { Drag(At(Find("Team")), At(Find("Books"))); },
       "Org(Sales(U1),Team,Books(U2))", "Преместен: Team"},
      {"department dropped into its own branch", [&] { Drag(At(Find("Sales")), At(Find("U1"))); },
       "Org(Sales(U1),Team,Books(U2))", "Не е преместен: в собствения си клон"},
      {"user dropped beside a user", [&] { Drag(At(Find("U2")), At(Find("U1"))); },
       "Org(Sales(U2,U1),Team,Books)", "Преместен: U2"},
      {"nesting rebuilt", [&] { Click(ui().BitBtn1); }, "Org(Sales(U2,U1),Team,Books)",
       "Вложеността на отделите е построена"},
      {"changed tree stored before its file is written",
       [&] {
         dialogs->ExpectSaveFile(dir.File("tree.igt"));
         Click(ui().sbSaveTree);
       },
       "Org(Sales(U2,U1),Team,Books)", "Записани възли: 6"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.gesture();
    EXPECT_EQ(Tree(), c.tree);
    EXPECT_EQ(StatusText(*w_), QString::fromUtf8(c.status));
  }
}

// Why a list's double-click placed nothing, told where the target is.
TEST_F(EditorGesturesTest, RefusedPlacementTellsWhy) {
  ScopedScriptedDialogs dialogs;
  TreeNode* team = Find("Team");
  H().TV.SetSelected(team);
  TreeNode* deep = team;
  for (int i = 0; i < 11; ++i)
    deep = H().AddNode(NodeKind::VirtualGroup, true, "L" + std::to_string(i), "L", 0, 0);
  TreeNode* full = Find("Books");
  H().TV.SetSelected(full);
  while (full->Count() < kMaxChildren) H().AddNode(NodeKind::VirtualGroup, false, "F", "F", 0, 0);
  struct Case {
    const char* name;
    TreeNode* target;
    void (TtreeSet_f::*handler)();
    bool message;  // the limit message is shown as well
    const char* status;
  };
  const Case cases[] = {
      {"user under the root", Find("Org"), &TtreeSet_f::Res_DBLCBDblClick, false,
       "Не е добавен: не под корена"},
      {"user too deep", deep, &TtreeSet_f::Res_DBLCBDblClick, true,
       "Не е добавен: нивото е твърде дълбоко"},
      {"department under a full node", full, &TtreeSet_f::Dest_DBLCDblClick, true,
       "Не е добавен: нивото е пълно"},
      {"department too deep", deep, &TtreeSet_f::Dest_DBLCDblClick, true,
       "Не е добавен: нивото е твърде дълбоко"},
      {"department placed one level up", deep->Parent(), &TtreeSet_f::Dest_DBLCDblClick, false,
       "Добавен отдел: Books"},
  };
  ASSERT_TRUE(w_->Lists().LocateDest(20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H().TV.SetSelected(c.target);
    if (c.message) dialogs->ExpectMessage();
    (w_.get()->*c.handler)();
    EXPECT_EQ(StatusText(*w_).toStdString(), c.status);
  }
  EXPECT_EQ(dialogs->Pending(), 0u);
}

// ---- a long tree ----

// count virtual groups G0.. added at the end of the root's branches.
void AddGroups(Hierarchy& h, int count) {
  h.TV.SetSelected(h.TV.First());
  for (int i = 0; i < count; ++i) {
    const std::string caption = "G" + std::to_string(i);
    h.AddNode(NodeKind::VirtualGroup, false, caption, caption, 0, 0);
  }
}

// Fault: the window takes drags itself, so the view's own auto-scroll never
// ran and a row out of sight could not be reached by a drag; nothing showed
// where the drop would go. Resting at the bottom edge scrolls until the row
// is in sight; the mark shows the row and the mode ("Вмъква В": into it).
TEST_F(EditorGesturesTest, DragRestingAtTheBottomEdgeReachesARowOutOfSight) {
  ScopedScriptedDialogs dialogs;
  AddGroups(H(), 50);
  ui().rbInsertInto->setChecked(true);
  QTreeView& tv = *ui().TV;
  QWidget& viewport = *tv.viewport();
  QCoreApplication::processEvents();
  TreeNode* far = Find("G45");
  const auto farRect = [&] { return tv.visualRect(w_->TreeViewModel().indexOf(far)); };
  ASSERT_FALSE(viewport.rect().intersects(farRect()));
  const QWidget* indicator = viewport.findChild<QWidget*>(QStringLiteral("TVDropIndicator"));
  ASSERT_NE(indicator, nullptr);

  QWindow* window = w_->windowHandle();
  const QPoint from = At(Find("Team"));
  const QPoint edge = viewport.mapTo(w_.get(), QPoint(viewport.width() / 2, viewport.height() - 4));
  bool reached = false;
  DropMark mark;
  bool shown = false;
  RunSteps({
      [=] { QTest::mousePress(window, Qt::LeftButton, {}, from); },
      [=] { QTest::mouseMove(window, from + QPoint(0, QApplication::startDragDistance() + 4)); },
      [=] { QTest::mouseMove(window, edge); },
      // The last step: nothing is queued after it to run while it waits.
      [&] {
        reached = QTest::qWaitFor([&] {
          const QRect rect = farRect();
          return rect.top() >= 0 && rect.bottom() < viewport.height() - 20;
        });
        QTest::mouseMove(window, At(far));
        mark = w_->TreeDrag().Mark();
        shown = indicator->isVisible();
        QTest::mouseRelease(window, Qt::LeftButton, {}, At(far));
      },
  });
  ASSERT_TRUE(reached);
  EXPECT_GT(tv.verticalScrollBar()->value(), 0);
  EXPECT_EQ(mark, (DropMark{far, true}));
  EXPECT_TRUE(shown);
  EXPECT_EQ(Outline(far), "G45(Team)");
  EXPECT_FALSE(w_->TreeDrag().Scrolling());
  EXPECT_FALSE(indicator->isVisible());
}

// The wheel turned during a drag scrolls the tree, and the mark follows the
// row that comes under the pointer ("Вмъква ПРЕДИ": before it).
TEST_F(EditorGesturesTest, WheelDuringADragScrollsAndTheMarkFollows) {
  ScopedScriptedDialogs dialogs;
  AddGroups(H(), 80);
  QTreeView& tv = *ui().TV;
  QWidget& viewport = *tv.viewport();
  QCoreApplication::processEvents();
  QWindow* window = w_->windowHandle();
  const QPoint from = At(Find("Team"));
  const QPoint middle(viewport.width() / 2, viewport.height() / 2);
  const TreeNode* under = nullptr;
  DropMark mark;
  RunSteps({
      [=] { QTest::mousePress(window, Qt::LeftButton, {}, from); },
      [=] { QTest::mouseMove(window, from + QPoint(0, QApplication::startDragDistance() + 4)); },
      [&] { QTest::mouseMove(window, viewport.mapTo(w_.get(), middle)); },
      [&] {
        QWheelEvent wheel(middle, viewport.mapToGlobal(middle), {}, QPoint(0, -240), Qt::LeftButton,
                          {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport, &wheel);
      },
      [&] {
        under = w_->TreeViewModel().nodeOf(tv.indexAt(middle));
        mark = w_->TreeDrag().Mark();
      },
      [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, viewport.mapTo(w_.get(), middle)); },
  });
  EXPECT_GT(tv.verticalScrollBar()->value(), 0);
  ASSERT_NE(under, nullptr);
  EXPECT_EQ(mark, (DropMark{under, false}));
  const TreeNode* team = Find("Team");
  EXPECT_EQ(team->NextSibling(), under);
}

// The mark of each kind of drop, by the placing rules.
TEST_F(EditorGesturesTest, DropMarkFollowsThePlacingRules) {
  const TreeNode* org = Find("Org");
  const TreeNode* sales = Find("Sales");
  const TreeNode* u1 = Find("U1");
  const TreeNode* team = Find("Team");
  struct Case {
    const char* name;
    DragSource source;
    const TreeNode* dragged;
    const TreeNode* target;
    int mode;
    DropMark mark;
  };
  const Case cases[] = {
      {"onto the root: into it", DragSource::Tree, team, org, 0, {org, true}},
      {"onto a department, before", DragSource::Tree, team, sales, 0, {sales, false}},
      {"onto a department, into", DragSource::Tree, team, sales, 1, {sales, true}},
      {"onto a user: before it in either mode", DragSource::Tree, team, u1, 1, {u1, false}},
      {"into its own branch: nothing", DragSource::Tree, sales, u1, 0, {}},
      {"onto empty space: nothing", DragSource::Tree, team, nullptr, 0, {}},
      {"a user onto a user: into the parent", DragSource::UserList, nullptr, u1, 0, {sales, true}},
      {"a user onto the root: nothing", DragSource::UserList, nullptr, org, 1, {}},
      {"a foreign drag: nothing", DragSource::Other, nullptr, sales, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropMarkFor(c.source, c.dragged, c.target, c.mode), c.mark);
  }
}

// Fault: the one column was as wide as the view, so a caption deeper than
// the view is wide was cut off with no way to scroll to it.
TEST_F(EditorGesturesTest, DeepCaptionsGiveTheTreeAHorizontalScrollBar) {
  QTreeView& tv = *ui().TV;
  QCoreApplication::processEvents();
  EXPECT_EQ(tv.horizontalScrollBar()->maximum(), 0);
  EXPECT_GE(tv.columnWidth(0), tv.viewport()->width());  // a click right of a caption hits it

  H().TV.SetSelected(Find("Team"));
  for (int i = 0; i < 10; ++i)
    H().AddNode(NodeKind::VirtualGroup, true, "Deep group " + std::to_string(i), "Deep group", 0,
                0);
  tv.expandAll();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tv.horizontalScrollBar()->isVisible(); }));
  EXPECT_GT(tv.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace orgtree
