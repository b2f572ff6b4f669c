// The editor window's gestures through Qt's own event delivery: real drags
// started by pressing and moving the mouse over the views, and key presses
// on the tree, down to the commands and the database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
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
#include "editor/ui/tree_model.h"
#include "editor/ui/treeset.h"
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
    s_.AddDepartment(10, "Sales");
    s_.AddDepartment(20, "Books");
    s_.AddUser(1, "U1", 10);
    s_.AddUser(2, "U2", 20);
    s_.AddUser(3, "U3", 0);
    // Org(Sales(U1),Books(U2),Team)
    Node(1, "###", 0, 0, "G", "Org", 0);
    Node(2, "####", 0, 10, "G", "Sales", 1);
    Node(3, "#####", 1, 10, "R", "U1", 2);
    Node(4, "###&", 0, 20, "G", "Books", 1);
    Node(5, "###&#", 2, 20, "R", "U2", 2);
    Node(6, "###(", 0, 0, "V", "Team", 1);
    w_ = std::make_unique<TtreeSet_f>(s_.Data());
    w_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w_.get()));
    ui().TV->expandAll();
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
  QTest::keyClick(ui().TV, Qt::Key_Insert);  // any other key does nothing
  EXPECT_EQ(Tree(), "Org(Sales(U1),Books(U2),Team)");
  EXPECT_FALSE(H().FModified);

  QTest::keyClick(ui().TV, Qt::Key_Delete);
  EXPECT_EQ(Tree(), "Org(Sales,Books(U2),Team)");
  EXPECT_EQ(s_.UserState(1), "F");  // cbDelDeActive is checked at start
  EXPECT_TRUE(H().FModified);

  dialogs->ExpectConfirm(
      false, W("Да се направят ли потребителите от отдела, който се изтрива неактивни ?"));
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
  ASSERT_TRUE(w_->LocateDest(10));
  Drag(At(Find("Books")), AtDestList());
  EXPECT_EQ(w_->Dest_TBL.FieldByName("DEST_ID").AsInteger(), 20);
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

}  // namespace
}  // namespace orgtree
