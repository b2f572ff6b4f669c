/*
 * Sends synthetic mouse events to the viewport of a shown list and counts how often the drag
 * callback runs. The tests press at the centre of a row, move with or without a held button, then
 * read the count and the current row.
 */
#include "editor/ui/list_drag.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTest>

namespace orgtree {
namespace {

class ListDragTest : public ::testing::Test {
 protected:
  ListDragTest() : model_({"first", "second", "third", "fourth"}) {
    view_.setModel(&model_);
    view_.resize(200, 200);
    view_.show();
    new ListDragStarter(view_, [this] { ++starts_; });  // owned by the view
  }
  QPoint Row(int row) const { return view_.visualRect(model_.index(row, 0)).center(); }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, view_.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &e);
  }
  void Press(QPoint at, Qt::MouseButton b) { Send(QEvent::MouseButtonPress, at, b, b); }
  // A move has no button of its own, so the ones still down travel only in the held set.
  void Move(QPoint at, Qt::MouseButtons held) { Send(QEvent::MouseMove, at, Qt::NoButton, held); }

  // Declared before the view that points to it, so it is destroyed after the view.
  QStringListModel model_;
  QListView view_;
  int starts_ = 0;
};

TEST_F(ListDragTest, StartsAfterSixPixelsWithAnyButton) {
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    starts_ = 0;
    QPoint at = Row(0);
    Press(at, button);
    Move(at + QPoint(3, 2), button);  // 5 pixels: not yet
    EXPECT_EQ(starts_, 0) << button;
    // The distance is the sum of both axes: 3 + 3 makes 6, though the straight line is only about
    // 4.2.
    Move(at + QPoint(3, 3), button);
    EXPECT_EQ(starts_, 1) << button;
    Move(at + QPoint(20, 20), button);  // one drag per press
    EXPECT_EQ(starts_, 1) << button;
    Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
}

TEST_F(ListDragTest, NoDragWithoutAButtonAndTheRowStaysThePressedOne) {
  QPoint at = Row(1);
  Move(at + QPoint(10, 0), Qt::NoButton);
  EXPECT_EQ(starts_, 0);

  Press(at, Qt::LeftButton);
  EXPECT_EQ(view_.currentIndex().row(), 1);
  // The view must not treat this as a selection sweep, so row 1 has to stay current.
  Move(Row(3), Qt::LeftButton);  // over another row with the button held
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(view_.currentIndex().row(), 1);
}

}  // namespace
}  // namespace orgtree
