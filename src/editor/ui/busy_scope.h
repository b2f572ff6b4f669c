#pragma once
// What the window shows while a long command runs: the wait cursor, a status
// text, and the controls that would start other work disabled, since input
// is held back meanwhile (PaintPending). All put back when the scope ends.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace orgtree {

class BusyScope {
 public:
  // text (UTF-8) shows in status until the command says what it came to.
  BusyScope(QLabel& status, const QString& text, const std::vector<QWidget*>& held);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  QPointer<QLabel> status_;
  QString text_;
  QString before_;
  std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace orgtree
