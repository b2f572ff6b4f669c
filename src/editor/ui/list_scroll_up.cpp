#include "editor/ui/list_scroll_up.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QScrollBar>

#include "editor/ui/list_models.h"

namespace orgtree {

EarlierRowsAtTop::EarlierRowsAtTop(QListView& view, QueryListModel& model)
    : QObject(&view), view_(view), model_(model) {
  check_.setSingleShot(true);
  check_.setInterval(0);
  connect(&check_, &QTimer::timeout, this, [this] { Check(); });
  QScrollBar* bar = view.verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this] { check_.start(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this] { check_.start(); });
  connect(&model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int) { Joined(first); });
}

void EarlierRowsAtTop::Joined(int first) {
  if (first != 0 || fetching_) return;
  if (view_.currentIndex().isValid())
    view_.scrollTo(view_.currentIndex(), QAbstractItemView::PositionAtCenter);
  check_.start();
}

void EarlierRowsAtTop::Check() {
  if (view_.model() != &model_ || !model_.canFetchEarlier()) return;
  const QModelIndex top = view_.indexAt(QPoint(1, 1));
  if (!top.isValid() || top.row() != 0) return;
  // Follows its row as the earlier rows join above it.
  const QPersistentModelIndex keep(top);
  fetching_ = true;
  const int fetched = model_.fetchEarlier();
  fetching_ = false;
  if (fetched > 0 && keep.isValid()) view_.scrollTo(keep, QAbstractItemView::PositionAtTop);
}

}  // namespace orgtree
