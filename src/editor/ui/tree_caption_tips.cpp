/*
 * Answers the tool tip events of a tree's viewport itself: the row under the pointer shows its
 * full caption if the view cuts it, otherwise any tip is hidden.
 */
#include "editor/ui/tree_caption_tips.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QTreeView>

namespace orgtree {

TreeCaptionTips::TreeCaptionTips(QTreeView& view)
    : QObject(&view), view_(view), viewport_(view.viewport()) {
  viewport_->installEventFilter(this);
}

bool TreeCaptionTips::IsCut(const QTreeView& view, const QModelIndex& index) {
  if (!index.isValid()) return false;
  const QRect row = view.visualRect(index);
  // QTreeView keeps the override protected; the base class's is public.
  const QAbstractItemView& items = view;
  const int needed = items.sizeHintForIndex(index).width();
  // A row at 40 needing 200 pixels ends at 240 and is cut in a viewport 220 wide; a negative left
  // means its start is scrolled out.
  return row.left() < 0 || row.left() + needed > view.viewport()->width();
}

bool TreeCaptionTips::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport_ || event->type() != QEvent::ToolTip)
    return QObject::eventFilter(watched, event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = view_.indexAt(help->pos());
  if (IsCut(view_, index)) {
    QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), view_.viewport(),
                       view_.visualRect(index));
  } else {
    QToolTip::hideText();
  }
  // Consumed either way, so the view's own tool tip handling does not run after it.
  return true;
}

}  // namespace orgtree
