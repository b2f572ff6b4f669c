#pragma once
// A long work the user may stop with one button: while the scope lives the
// button is enabled and is the only widget of the application that takes
// clicks and keys (a command run in the middle of the work would change what
// it walks), the pointer is the busy one that still takes a click, and
// Stopped lets the events in now and then.
#include <QObject>
#include <chrono>

#include "support/throttle.h"

class QAbstractButton;

namespace orgtree {

class StopButtonScope final : public QObject {
 public:
  explicit StopButtonScope(QAbstractButton& button);
  ~StopButtonScope() override;
  StopButtonScope(const StopButtonScope&) = delete;
  StopButtonScope& operator=(const StopButtonScope&) = delete;

  // Handles the pending events at most every few dozen milliseconds; true
  // once the button was pressed.
  bool Stopped();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton& button_;
  bool stopped_ = false;
  Throttle throttle_{std::chrono::milliseconds(50)};
};

}  // namespace orgtree
