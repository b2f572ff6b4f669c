#include "editor/ui/stop_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace orgtree {
namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

StopButtonScope::StopButtonScope(QAbstractButton& button) : button_(button) {
  button_.setEnabled(true);
  QObject::connect(&button_, &QAbstractButton::clicked, this, [this] { stopped_ = true; });
  QCoreApplication::instance()->installEventFilter(this);
  // Over the wait cursor of long work: this work takes one click.
  QApplication::setOverrideCursor(Qt::BusyCursor);
}

StopButtonScope::~StopButtonScope() {
  QApplication::restoreOverrideCursor();
  QCoreApplication::instance()->removeEventFilter(this);
  button_.setEnabled(false);
}

bool StopButtonScope::Stopped() {
  if (!stopped_ && throttle_.Due()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return stopped_;
}

bool StopButtonScope::eventFilter(QObject* watched, QEvent* event) {
  // A window passes its input on to its widgets, which are filtered then.
  if (!IsInput(event->type()) || !watched->isWidgetType() || watched == &button_) return false;
  // The window's close box waits for the work; so does every other widget.
  event->ignore();
  return true;
}

}  // namespace orgtree
