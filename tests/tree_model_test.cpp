/*
 * Drives a tree directly and checks that the Qt item model laid over it reports the same changes
 * to views. The fixture owns the hierarchy, the model built on its tree and a catcher for model
 * tester messages; tests edit the tree, then read the model back through index, data and recorded
 * signals. Tester complaints land in one static list, which the fixture empties before a test body
 * runs, so a non-empty list at the end means a broken contract. Colours stand in for icons: each
 * image is one flat hue, and one pixel identifies it.
 */
#include "editor/ui/tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStringList>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "hierarchy/hierarchy.h"
#include "hierarchy/node_info.h"
#include "support/text.h"

namespace orgtree {
namespace {

// Eight images, each a plain square of its own colour, so that the icon a
// node shows tells which image it is.
QList<QPixmap> ColouredImages() {
  // QPixmap needs a live QGuiApplication, so this must not run during static initialisation.
  QList<QPixmap> images;
  for (int i = 0; i < 8; ++i) {
    QPixmap image(18, 18);
    // Hues run from 0 to 280 in steps of 40, below the limit of 360, so no two images share a
    // colour.
    image.fill(QColor::fromHsv(i * 40, 255, 200));
    images.append(image);
  }
  return images;
}

// Samples the centre of the 18 by 18 icon, so the decoration must hold an image; a missing one is
// tested with isNull() instead.
QRgb ColourOf(const QVariant& decoration) {
  return decoration.value<QIcon>().pixmap(18, 18).toImage().pixel(9, 9);
}

// Takes the same pixmap-to-image path as ColourOf, so a colour rounded by the conversion is
// rounded alike on both sides.
QRgb ImageColour(int index) { return ColouredImages()[index].toImage().pixel(9, 9); }

// Collects what QAbstractItemModelTester reports, so that a broken contract
// fails the test instead of ending the program.
class ModelTestMessages {
 public:
  ModelTestMessages() {
    // The list is static and outlives the fixture; without this, messages from an earlier test
    // would fail the next one.
    messages() = {};
    previous_ = qInstallMessageHandler(&Handler);
  }
  ~ModelTestMessages() { qInstallMessageHandler(previous_); }
  static QStringList& messages() {
    static QStringList list;
    return list;
  }

 private:
  // Static because Qt takes a plain function pointer, which is also why the messages are kept in a
  // static list.
  static void Handler(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (context.category && QByteArray(context.category).startsWith("qt.modeltest"))
      messages().append(text);
  }
  QtMessageHandler previous_ = nullptr;
};

class TreeModelTest : public ::testing::Test {
 protected:
  TreeNode* Add(TreeNode* parent, const std::string& caption, int image = NodeImage::Department) {
    TreeNode* node = h_.TV.AddChild(parent, caption);
    h_.TV.SetImageIndex(node, image);
    return node;
  }

  // Declaration order matters: model_ is built on h_.TV, so the tree must be constructed before it
  // and destroyed after it.
  Hierarchy h_;
  ModelTestMessages messages_;
  TreeModel model_{h_.TV, ColouredImages()};
};

TEST_F(TreeModelTest, PassesTheModelTesterWhileTheTreeChanges) {
  QAbstractItemModelTester tester(&model_, QAbstractItemModelTester::FailureReportingMode::Warning);
  // A fixed seed makes the 400 steps the same on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<TreeNode*> nodes{Add(nullptr, "root", NodeImage::Root)};
  auto pick = [&]() { return nodes[random() % nodes.size()]; };
  for (int step = 0; step < 400; ++step) {
    const int what = static_cast<int>(random() % 10);
    if (what < 4 || nodes.size() < 3) {
      nodes.push_back(Add(pick(), std::to_string(step)));
    } else if (what < 5) {
      nodes.push_back(h_.TV.AddChildFirst(pick(), std::to_string(step)));
    } else if (what < 6) {
      TreeNode* sibling = pick();
      // A sibling of the root would be a second top-level node, and the last check expects exactly
      // one.
      if (sibling != nodes[0]) nodes.push_back(h_.TV.Insert(sibling, std::to_string(step)));
    } else if (what < 8) {
      TreeNode* node = pick();
      TreeNode* target = pick();
      if (node == nodes[0]) continue;
      // A draw of 6 with the root as target falls through to MoveToLastChild, since nothing may be
      // placed beside the root.
      if (what == 6 && target != nodes[0]) {
        h_.TV.MoveBefore(node, target);  // refused inside its own branch
      } else {
        h_.TV.MoveToLastChild(node, target);
      }
    } else if (what < 9) {
      TreeNode* node = pick();
      if (node == nodes[0]) continue;
      h_.TV.Delete(node);
      // Deleting a node takes its branch along, so other pointers in the list may dangle.
      // Rebuilding from the pre-order items drops them and keeps the root at nodes[0], on which
      // the guards above rely.
      nodes = {h_.TV.Items().begin(), h_.TV.Items().end()};
    } else {
      h_.TV.SetSelected(pick());
      h_.TV.SetText(pick(), "renamed " + std::to_string(step));
    }
  }
  EXPECT_TRUE(ModelTestMessages::messages().isEmpty())
      << ModelTestMessages::messages().join('\n').toStdString();
  EXPECT_EQ(model_.rowCount(), 1);
}

TEST_F(TreeModelTest, AnnouncesInsertMoveAndRemoveAtTheirPlaces) {
  TreeNode* root = Add(nullptr, "root", NodeImage::Root);
  TreeNode* a = Add(root, "a");
  TreeNode* b = Add(root, "b");
  QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
  QSignalSpy moved(&model_, &QAbstractItemModel::rowsMoved);
  QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);

  TreeNode* c = Add(b, "c");
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][0].toModelIndex(), model_.indexOf(b));
  EXPECT_EQ(inserted[0][1].toInt(), 0);

  ASSERT_TRUE(h_.TV.MoveBefore(c, a));
  ASSERT_EQ(moved.count(), 1);
  // With c now above a, b has gone from row 1 to row 2 under the root. The signal must carry b's
  // index as it is after the move to equal indexOf(b).
  EXPECT_EQ(moved[0][0].toModelIndex(), model_.indexOf(b));  // from b, row 0
  EXPECT_EQ(moved[0][1].toInt(), 0);
  EXPECT_EQ(moved[0][3].toModelIndex(), model_.indexOf(root));  // to root, before a
  EXPECT_EQ(moved[0][4].toInt(), 0);
  EXPECT_EQ(model_.index(0, 0, model_.indexOf(root)), model_.indexOf(c));

  h_.TV.Delete(a);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][0].toModelIndex(), model_.indexOf(root));
  // The root's children were c, a, b, so a leaves from row 1 and two remain.
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(model_.rowCount(model_.indexOf(root)), 2);
}

TEST_F(TreeModelTest, BulkUpdateIsOneResetAndKeepsTheSelectionShown) {
  QSignalSpy reset(&model_, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
  QSignalSpy selection(&model_, &TreeModel::treeSelectionChanged);
  h_.TV.BeginUpdate();
  TreeNode* root = Add(nullptr, "root", NodeImage::Root);
  for (int i = 0; i < 50; ++i) Add(root, std::to_string(i));
  h_.TV.SetSelected(root);
  h_.TV.EndUpdate();
  // The 51 nodes added between BeginUpdate and EndUpdate give no row signals; views learn of them
  // from the single reset.
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(model_.rowCount(model_.indexOf(root)), 50);
  ASSERT_EQ(selection.count(), 1);
  EXPECT_EQ(selection[0][0].toModelIndex(), model_.indexOf(root));
}

TEST_F(TreeModelTest, CaptionIsShownFromWindows1251) {
  // The tree holds captions as Windows-1251 bytes, and data() has to decode them to Unicode.
  TreeNode* node = Add(nullptr, Utf8ToWin1251("Отдел \"Кадри\""));
  EXPECT_EQ(model_.data(model_.indexOf(node)).toString(), QString::fromUtf8("Отдел \"Кадри\""));
}

TEST_F(TreeModelTest, DecorationIsTheImageOrTheSelectedImageWhileSelected) {
  TreeNode* root = Add(nullptr, "root", NodeImage::Root);
  h_.TV.SetSelectedIndex(root, NodeImage::RootSelected);
  TreeNode* user = Add(root, "user", NodeImage::User);
  const QModelIndex rootAt = model_.indexOf(root);
  const QModelIndex userAt = model_.indexOf(user);
  EXPECT_EQ(ColourOf(model_.data(rootAt, Qt::DecorationRole)), ImageColour(NodeImage::Root));
  EXPECT_EQ(ColourOf(model_.data(userAt, Qt::DecorationRole)), ImageColour(NodeImage::User));

  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  h_.TV.SetSelected(root);
  EXPECT_EQ(ColourOf(model_.data(rootAt, Qt::DecorationRole)),
            ImageColour(NodeImage::RootSelected));
  h_.TV.SetSelected(user);  // every other node keeps the default selected image 0
  EXPECT_EQ(ColourOf(model_.data(userAt, Qt::DecorationRole)), ImageColour(0));
  EXPECT_EQ(ColourOf(model_.data(rootAt, Qt::DecorationRole)), ImageColour(NodeImage::Root));
  // Both the node left and the node reached are repainted.
  std::vector<QModelIndex> repainted;
  for (const QList<QVariant>& args : changed) repainted.push_back(args[0].toModelIndex());
  // The root is repainted twice, once when selected and once when left; the user node once, when
  // reached.
  EXPECT_EQ(std::count(repainted.begin(), repainted.end(), rootAt), 2);
  EXPECT_EQ(std::count(repainted.begin(), repainted.end(), userAt), 1);

  h_.TV.SetImageIndex(user, 42);  // no such image
  EXPECT_FALSE(model_.data(model_.indexOf(root), Qt::DecorationRole).isNull());
  // Only images 0 to 7 exist. While selected, the user node shows its selected image; once
  // deselected it falls back to image 42, which gives no decoration.
  h_.TV.SetSelected(nullptr);
  EXPECT_TRUE(model_.data(userAt, Qt::DecorationRole).isNull());
}

// Guards against repainting a freed node: the selection dies with its branch.
TEST_F(TreeModelTest, DeletingTheSelectedBranchMovesTheShownSelection) {
  QAbstractItemModelTester tester(&model_, QAbstractItemModelTester::FailureReportingMode::Warning);
  TreeNode* root = Add(nullptr, "root", NodeImage::Root);
  TreeNode* a = Add(root, "a");
  TreeNode* inner = Add(a, "inner");
  TreeNode* b = Add(root, "b");
  h_.TV.SetSelected(inner);
  QSignalSpy selection(&model_, &TreeModel::treeSelectionChanged);
  h_.TV.Delete(a);
  ASSERT_EQ(selection.count(), 1);
  // Removing a shifts b from row 1 to row 0. The recorded index matches only if the selection is
  // announced with the row b has after the removal.
  EXPECT_EQ(selection[0][0].toModelIndex(), model_.indexOf(b));
  EXPECT_EQ(ColourOf(model_.data(model_.indexOf(b), Qt::DecorationRole)), ImageColour(0));
  EXPECT_TRUE(ModelTestMessages::messages().isEmpty());
}

TEST_F(TreeModelTest, ItemsAreReadOnlyAndDraggable) {
  TreeNode* root = Add(nullptr, "root", NodeImage::Root);
  const Qt::ItemFlags flags = model_.flags(model_.indexOf(root));
  EXPECT_FALSE(flags & Qt::ItemIsEditable);
  EXPECT_TRUE(flags & Qt::ItemIsDragEnabled);
  EXPECT_TRUE(flags & Qt::ItemIsDropEnabled);
  // Clearing the editable flag only keeps views from opening an editor; a direct write must be
  // refused as well.
  EXPECT_FALSE(model_.setData(model_.indexOf(root), QStringLiteral("x")));
}

}  // namespace
}  // namespace orgtree
