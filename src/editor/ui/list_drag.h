#pragma once
#include <QObject>
#include <QPoint>
#include <functional>

class QAbstractItemView;

namespace orgtree {

// Starts a drag from a list once the pointer has moved kDistance pixels with
// any mouse button held, whatever the application's own drag distance. While
// a button is held the list does not follow the pointer, so its current row
// stays the one pressed.
class ListDragStarter final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDistance = 6;
  // start runs once per press, when the distance is reached.
  ListDragStarter(QAbstractItemView& view, std::function<void()> start);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> start_;
  QPoint pressedAt_;
  bool armed_ = false;
};

// Runs a copy drag of the view's current item, with the view as its source.
void StartListDrag(QAbstractItemView& view);

}  // namespace orgtree
