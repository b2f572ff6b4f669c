#pragma once
// What the window shows while a long command runs: the wait cursor, a status
// text, and the controls that would start other work disabled, since input
// is held back meanwhile (PaintPending). All put back when the scope ends,
// and the progress bar cleared when the work moved it.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <vector>

class QWidget;

namespace orgtree {

class BusyScope {
 public:
  // text (UTF-8) shows in status until the command says what it came to.
  BusyScope(QLabel& status, QProgressBar& bar, const QString& text,
            const std::vector<QWidget*>& held);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  QPointer<QLabel> status_;
  QPointer<QProgressBar> bar_;
  int barValue_ = 0;
  int barMaximum_ = 0;
  QString text_;
  QString before_;
  std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace orgtree
