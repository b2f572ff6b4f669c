#include "editor/ui/busy_scope.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace orgtree {

BusyScope::BusyScope(QLabel& status, QProgressBar& bar, const QString& text,
                     const std::vector<QWidget*>& held)
    : status_(&status),
      bar_(&bar),
      barValue_(bar.value()),
      barMaximum_(bar.maximum()),
      text_(text),
      before_(status.text()) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  status.setText(text);
  status.repaint();  // the work starts before the event loop runs again
  for (QWidget* widget : held) {
    if (widget == nullptr || !widget->isEnabled()) continue;
    widget->setEnabled(false);
    disabled_.emplace_back(widget);
  }
}

// A status the command set stays; only the busy text goes.
BusyScope::~BusyScope() {
  for (const QPointer<QWidget>& widget : disabled_)
    if (widget) widget->setEnabled(true);
  if (status_ && status_->text() == text_) status_->setText(before_);
  if (bar_ && (bar_->value() != barValue_ || bar_->maximum() != barMaximum_)) bar_->reset();
  QApplication::restoreOverrideCursor();
}

}  // namespace orgtree
