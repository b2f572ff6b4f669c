#include "editor/ui/tree_column_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>

namespace orgtree {

TreeColumnFit::TreeColumnFit(QTreeView& view)
    : QObject(&view), view_(view), viewport_(view.viewport()) {
  view_.header()->setStretchLastSection(false);
  view_.header()->setSectionResizeMode(QHeaderView::Interactive);
  view_.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  later_.setSingleShot(true);
  later_.setInterval(0);
  connect(&later_, &QTimer::timeout, this, [this] { Fit(); });
  const auto soon = [this] { later_.start(); };
  connect(&view_, &QTreeView::expanded, this, soon);
  connect(&view_, &QTreeView::collapsed, this, soon);
  connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, soon);
  viewport_->installEventFilter(this);
  if (QAbstractItemModel* model = view_.model()) {
    connect(model, &QAbstractItemModel::rowsInserted, this, soon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, soon);
    connect(model, &QAbstractItemModel::rowsMoved, this, soon);
    connect(model, &QAbstractItemModel::modelReset, this, soon);
    connect(model, &QAbstractItemModel::dataChanged, this, soon);
  }
  later_.start();
}

bool TreeColumnFit::eventFilter(QObject* watched, QEvent* event) {
  // At once: a scroll bar that comes or goes resizes the viewport, and a
  // column fitted to the old width would show the other bar meanwhile.
  // The viewport is compared as it was installed: while the view is being
  // destroyed its children still send events, and view_ is no longer a
  // QTreeView then.
  if (watched == viewport_ && event->type() == QEvent::Resize) Fit();
  return QObject::eventFilter(watched, event);
}

void TreeColumnFit::Fit() {
  // QTreeView keeps the override protected; the base class's is public.
  const QAbstractItemView& items = view_;
  const int width = std::max(view_.viewport()->width(), items.sizeHintForColumn(0));
  if (view_.columnWidth(0) != width) view_.setColumnWidth(0, width);
}

}  // namespace orgtree
