#pragma once
// The tree TV as a QAbstractItemModel, so that a QTreeView shows it. The model
// owns nothing: it reads the Tree and announces each of its changes, told by
// the TreeObserver callbacks, with the matching begin/end calls.
#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QPixmap>

#include "hierarchy/tree.h"

namespace orgtree {

class TreeModel final : public QAbstractItemModel, private TreeObserver {
  Q_OBJECT

 public:
  // images: the image list, by image index. The model observes the tree
  // until it is destroyed.
  TreeModel(Tree& tree, const QList<QPixmap>& images, QObject* parent = nullptr);
  ~TreeModel() override;

  Tree& tree() const { return tree_; }
  // The index of node; invalid for none.
  QModelIndex indexOf(const TreeNode* node) const;
  // The node of index; none for an invalid index.
  TreeNode* nodeOf(const QModelIndex& index) const;
  // True between the announcement of a change of structure and its end.
  bool changing() const { return changing_ > 0; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  // Display: the caption. Decoration: the image of ImageIndex, or of
  // SelectedIndex while the node is the tree's selected node.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A copy too: the window reports its drops as copies, so that the view
  // never removes the dragged rows itself.
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

 signals:
  // The tree's selected node changed (invalid index for none).
  void treeSelectionChanged(const QModelIndex& current);

 private:
  void BeforeInsert(TreeNode* parent, int row) override;
  void AfterInsert(TreeNode* parent, int row) override;
  void BeforeRemove(TreeNode* parent, int row) override;
  void AfterRemove(TreeNode* parent, int row) override;
  void BeforeMove(TreeNode* parent, int row, TreeNode* destParent, int destRow) override;
  void AfterMove() override;
  void BeforeReset() override;
  void AfterReset() override;
  void NodeChanged(TreeNode* node) override;
  void SelectionChanged(TreeNode* node) override;

  void Repaint(const TreeNode* node);
  QIcon Image(int imageIndex) const;

  Tree& tree_;
  QList<QIcon> icons_;
  const TreeNode* shownSelected_ = nullptr;  // the node drawn with its selected image
  bool moveAsReset_ = false;                 // a move Qt refused, announced as a reset
  int changing_ = 0;
  TreeObservation observation_{tree_, *this};  // last: it ends first
};

}  // namespace orgtree
