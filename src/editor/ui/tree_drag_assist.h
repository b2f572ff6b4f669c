#pragma once
// What the tree view does for a drag that the window takes itself (the
// view's own drag handling never runs): it scrolls while the pointer rests
// near its top or bottom edge, follows the wheel, and marks the node that
// will take the drop, before it or into it.
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

#include "editor/core/drag_drop.h"

class QTreeView;
class QWidget;

namespace orgtree {

class TreeModel;
class TreeNode;

// Where a drop goes: as the last child of node (into) or just before it;
// no node when the drop places nothing.
struct DropMark {
  const TreeNode* node = nullptr;
  bool into = false;
  bool operator==(const DropMark&) const = default;
};

// The mark of a drop from source onto target, by the placing rules of the
// drops (ddMode: 0 insert before, 1 insert into); dragged is the tree's
// selected node for a drag from the tree.
DropMark DropMarkFor(DragSource source, const TreeNode* dragged, const TreeNode* target,
                     int ddMode);

class TreeDragAssist final : public QObject {
 public:
  // ddMode tells the drop mode at the moment of each move.
  TreeDragAssist(QTreeView& view, TreeModel& model, std::function<int()> ddMode);
  ~TreeDragAssist() override;

  // A drag from source is at pos (viewport coordinates).
  void Moved(QPoint pos, DragSource source);
  // The drag left the view or was dropped.
  void Ended();

  // The mark shown now; no node while no drag is over the view.
  const DropMark& Mark() const { return mark_; }
  // True while the view scrolls by itself.
  bool Scrolling() const { return scroll_.isActive(); }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScrollStep();
  void Remark();
  int EdgeDirection() const;

  QTreeView& view_;
  TreeModel& model_;
  std::function<int()> ddMode_;
  QWidget* indicator_;  // owned by the viewport
  QTimer scroll_;
  QPoint pos_;
  DragSource source_ = DragSource::Other;
  DropMark mark_;
  bool filtering_ = false;
};

}  // namespace orgtree
