/*
 * Keeps a partly fetched list whole to the user at both ends. Scroll bar changes and rows joined
 * at the top start one timer, whose Check fetches a page of earlier rows when row 0 is in sight.
 * Home and End are caught before the view handles them and passed to callbacks while rows are
 * still missing at that end.
 */
#include "editor/ui/list_scroll_up.h"

#include <QKeyEvent>
#include <QListView>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <utility>

#include "editor/ui/list_models.h"

namespace orgtree {

EarlierRowsAtTop::EarlierRowsAtTop(QListView& view, QueryListModel& model)
    : QObject(&view), view_(view), model_(model) {
  // At interval 0 the timer fires from the event loop, and restarting it while pending merges a
  // burst of signals into one Check.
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
  // Rows appended at the end have first > 0 and move nothing above them; those Check fetches are
  // placed by Check itself.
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
  // rowsInserted arrives inside fetchEarlier, so without the flag Joined would centre the current
  // row in the middle of the fetch.
  fetching_ = true;
  const int fetched = model_.fetchEarlier();
  fetching_ = false;
  // If 200 rows came, the old row 0 is now row 200 and goes back to the top; the Check its
  // scrolling starts then finds row 200 there and stops.
  if (fetched > 0 && keep.isValid()) view_.scrollTo(keep, QAbstractItemView::PositionAtTop);
}

ListEndKeys::ListEndKeys(QListView& view, QueryListModel& model, std::function<void()> toStart,
                         std::function<void()> toEnd)
    : QObject(&view),
      view_(view),
      model_(model),
      toStart_(std::move(toStart)),
      toEnd_(std::move(toEnd)) {
  view.installEventFilter(this);
}

bool ListEndKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &view_ || event->type() != QEvent::KeyPress) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  // The keypad's Home and End carry KeypadModifier; with Alt or Meta held the key is left to the
  // view.
  const Qt::KeyboardModifiers others =
      key.modifiers() & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
  if (others != Qt::NoModifier) return false;
  if (key.key() == Qt::Key_Home) return Home();
  if (key.key() == Qt::Key_End) return End();
  return false;
}

bool ListEndKeys::Home() {
  if (!toStart_ || !model_.canFetchEarlier()) return false;
  toStart_();
  return true;
}

bool ListEndKeys::End() {
  if (!model_.canFetchMore({})) return false;
  toEnd_();
  if (view_.currentIndex().isValid())
    view_.scrollTo(view_.currentIndex(), QAbstractItemView::PositionAtBottom);
  return true;
}

}  // namespace orgtree
