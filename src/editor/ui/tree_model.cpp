/*
 * Answers a view's questions straight from the tree's nodes and turns the tree's callbacks into
 * Qt's model signals. Each index carries its node's address, so indexOf and nodeOf convert both
 * ways without a search. Changes of structure come as Before/After pairs: the first half needs the
 * tree in its old shape, the second in its new one, and changing_ stays raised in between.
 */
#include "editor/ui/tree_model.h"

#include "support/widgets/qt_text.h"

namespace orgtree {

TreeModel::TreeModel(Tree& tree, const QList<QPixmap>& images, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), shownSelected_(tree.Selected()) {
  for (const QPixmap& image : images) icons_.append(QIcon(image));
}

TreeModel::~TreeModel() = default;

QModelIndex TreeModel::indexOf(const TreeNode* node) const {
  if (!node) return {};
  return createIndex(node->Index(), 0, const_cast<TreeNode*>(node));
}

TreeNode* TreeModel::nodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Checks row and column against rowCount and columnCount, so Child and Top get only rows that
  // exist.
  if (!hasIndex(row, column, parent)) return {};
  const TreeNode* holder = nodeOf(parent);
  return indexOf(holder ? holder->Child(row) : tree_.Top(row));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
  const TreeNode* node = nodeOf(child);
  return node ? indexOf(node->Parent()) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.column() > 0) return 0;
  const TreeNode* node = nodeOf(parent);
  return node ? node->Count() : tree_.TopCount();
}

int TreeModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

bool TreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  const TreeNode* node = nodeOf(index);
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole:
      return ToQ(node->Text());
    case Qt::DecorationRole: {
      const int image = node == tree_.Selected() ? node->SelectedIndex() : node->ImageIndex();
      QIcon icon = Image(image);
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    default:
      return {};
  }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the empty area outside the rows, which takes drops too.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QIcon TreeModel::Image(int imageIndex) const {
  // With 3 images, 0 to 2 give an icon; -1 or 3 gives a null one, and data then reports no
  // decoration.
  return imageIndex >= 0 && imageIndex < icons_.size() ? icons_[imageIndex] : QIcon();
}

void TreeModel::BeforeInsert(TreeNode* parent, int row) {
  ++changing_;
  beginInsertRows(indexOf(parent), row, row);
}

void TreeModel::AfterInsert(TreeNode* /*parent*/, int /*row*/) {
  endInsertRows();
  --changing_;
}

void TreeModel::BeforeRemove(TreeNode* parent, int row) {
  const TreeNode* leaving = parent ? parent->Child(row) : tree_.Top(row);
  // Forgotten while the branch can still be walked; otherwise the next SelectionChanged would
  // repaint a node that has left the tree.
  if (shownSelected_ && shownSelected_->IsInBranchOf(leaving)) shownSelected_ = nullptr;
  // Raised before Qt is told: a view may move its current row during beginRemoveRows, and
  // BindTreeView ignores that move while changing() holds.
  ++changing_;
  beginRemoveRows(indexOf(parent), row, row);
}

void TreeModel::AfterRemove(TreeNode* /*parent*/, int /*row*/) {
  endRemoveRows();
  --changing_;
}

void TreeModel::BeforeMove(TreeNode* parent, int row, TreeNode* destParent, int destRow) {
  ++changing_;
  // Qt refuses a move that changes nothing, such as row 2 to destRow 2 or 3 under the same parent,
  // or one into the node's own branch. AfterMove must close whichever announcement was opened
  // here.
  moveAsReset_ = !beginMoveRows(indexOf(parent), row, row, indexOf(destParent), destRow);
  if (moveAsReset_) beginResetModel();
}

void TreeModel::AfterMove() {
  if (moveAsReset_) {
    moveAsReset_ = false;
    endResetModel();
  } else {
    endMoveRows();
  }
  --changing_;
}

void TreeModel::BeforeReset() {
  shownSelected_ = nullptr;
  ++changing_;
  beginResetModel();
}

void TreeModel::AfterReset() {
  shownSelected_ = tree_.Selected();
  endResetModel();
  --changing_;
  // Sent last, since a reset clears the views' current row and the new index is usable only once
  // the reset has ended.
  emit treeSelectionChanged(indexOf(shownSelected_));
}

void TreeModel::NodeChanged(TreeNode* node) { Repaint(node); }

void TreeModel::SelectionChanged(TreeNode* node) {
  const TreeNode* previous = shownSelected_;
  shownSelected_ = node;
  // Both nodes are redrawn, as data picks the image by whether the node is selected.
  Repaint(previous);
  Repaint(node);
  emit treeSelectionChanged(indexOf(node));
}

void TreeModel::Repaint(const TreeNode* node) {
  if (!node) return;
  const QModelIndex at = indexOf(node);
  emit dataChanged(at, at, {Qt::DisplayRole, Qt::DecorationRole});
}

}  // namespace orgtree
