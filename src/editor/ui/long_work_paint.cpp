/*
 * Log lines and the latest bar position collect here and reach the widgets through Show. With no
 * Work alive, Log and SetPosition call it at once; otherwise it runs when the throttle finds a
 * step due, or when the outermost Work ends. Nested Work objects share one depth counter, and only
 * Step also runs the paint callback.
 */
#include "editor/ui/long_work_paint.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <utility>

#include "support/widgets/qt_text.h"

namespace orgtree {

void PaintPending() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

LongWorkPaint::LongWorkPaint(QPlainTextEdit& log, QProgressBar& bar, Throttle::Now now,
                             std::function<void()> paint)
    : log_(log),
      bar_(bar),
      throttle_(kLongWorkPaintInterval, std::move(now)),
      paint_(std::move(paint)) {}

// Work shorter than the interval is not repainted until it ends.
LongWorkPaint::Work::Work(LongWorkPaint& paint) : paint_(paint) {
  if (paint_.depth_++ == 0) paint_.throttle_.Restart();
}

LongWorkPaint::Work::~Work() {
  if (--paint_.depth_ == 0) paint_.Show();
}

void LongWorkPaint::Log(const std::string& line) {
  // Counts lines instead of testing lines_ for emptiness, so an empty first line still gets its
  // separator.
  if (lineCount_++ > 0) lines_ += '\n';
  lines_ += line;
  if (!Working()) Show();
}

void LongWorkPaint::Start(int max) {
  // Drops a position left over from the previous range; the next Show would otherwise overwrite
  // the 0 set below.
  positionWaits_ = false;
  bar_.setRange(0, max);
  bar_.setValue(0);
}

void LongWorkPaint::SetPosition(int position) {
  position_ = position;
  positionWaits_ = true;
  if (Working()) {
    Step();
  } else {
    Show();
  }
}

void LongWorkPaint::Step() {
  if (!throttle_.Due()) return;
  Show();
  paint_();
}

// One append for all the waiting lines: the memo lays its text out once.
void LongWorkPaint::Show() {
  if (lineCount_ > 0) {
    log_.appendPlainText(ToQ(lines_));
    lines_.clear();
    lineCount_ = 0;
  }
  if (std::exchange(positionWaits_, false)) bar_.setValue(position_);
}

}  // namespace orgtree
