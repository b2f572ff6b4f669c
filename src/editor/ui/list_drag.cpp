/*
 * Watches the mouse events of a list's viewport and decides when a press turns into a drag. A
 * press arms the filter, a move far enough fires the start callback once, and a release disarms
 * it. StartListDrag is a ready body for such a callback, dragging the current item as a copy.
 */
#include "editor/ui/list_drag.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

namespace orgtree {

ListDragStarter::ListDragStarter(QAbstractItemView& view, std::function<void()> start)
    : QObject(&view), start_(std::move(start)) {
  view.setDragEnabled(false);  // this object decides when a drag begins
  view.viewport()->installEventFilter(this);
}

bool ListDragStarter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
      armed_ = true;
      return false;  // the list still selects the row under the pointer
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      // A move with no button held also disarms, in case the release never reached this filter.
      if (move->buttons() == Qt::NoButton) {
        armed_ = false;
        return false;
      }
      // The distance is the sum of both axes: 3 pixels right and 3 down make 6 and start the drag.
      if (armed_ && (move->position().toPoint() - pressedAt_).manhattanLength() >= kDistance) {
        // Disarmed before the call, because a drag runs its own event loop and later moves must
        // not start a second one.
        armed_ = false;
        start_();
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      armed_ = false;
      return false;
    default:
      return QObject::eventFilter(watched, event);
  }
}

void StartListDrag(QAbstractItemView& view) {
  const QModelIndex current = view.currentIndex();
  if (!current.isValid() || !view.model()) return;
  QMimeData* data = view.model()->mimeData({current});
  if (!data) return;
  auto* drag = new QDrag(&view);  // owned by Qt's drag machinery once exec runs
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

}  // namespace orgtree
