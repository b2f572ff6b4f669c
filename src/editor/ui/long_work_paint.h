#pragma once
// How the window shows long work (a save, the nesting rebuild, a bulk
// command, an import, the missing users): it repaints at most once per
// kLongWorkPaintInterval instead of after every row, and the log memo's
// lines and the progress bar's position wait for those points. When the work
// ends every line is in the memo, in order, and the bar at its last position.
#include <chrono>
#include <functional>
#include <string>

#include "support/throttle.h"

class QPlainTextEdit;
class QProgressBar;

namespace orgtree {

inline constexpr std::chrono::milliseconds kLongWorkPaintInterval{50};

// Lets the window repaint but takes no clicks or keys meanwhile: a command
// run in the middle of long work would change the tree under the loop that
// walks it.
void PaintPending();

class LongWorkPaint {
 public:
  // paint runs at each due step, after the memo and the bar are brought up to
  // date; now reads the clock.
  LongWorkPaint(QPlainTextEdit& log, QProgressBar& bar, Throttle::Now now = &Throttle::Clock::now,
                std::function<void()> paint = &PaintPending);

  // Long work while it lives, first repainted one interval after it began.
  // One begun inside running work joins it: the outer one's end shows what
  // is left.
  class Work {
   public:
    explicit Work(LongWorkPaint& paint);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

   private:
    LongWorkPaint& paint_;
  };

  // Runs when a save starts to wait for another workstation's save.
  std::function<void()> WaitingForWriters;

  bool Working() const { return depth_ > 0; }
  // Appends a line (Windows-1251) to the memo: at once outside long work,
  // else at the next due step.
  void Log(const std::string& line);
  // The bar's range, shown at once at its start.
  void Start(int max);
  // The bar's position: at once outside long work, else at the next due
  // step, which this call is when its time has come.
  void SetPosition(int position);
  // Shows what waits and repaints the window, when the interval has passed
  // since the last time it did.
  void Step();

 private:
  // The waiting lines and position, into the memo and the bar.
  void Show();

  QPlainTextEdit& log_;
  QProgressBar& bar_;
  Throttle throttle_;
  std::function<void()> paint_;
  int depth_ = 0;
  std::string lines_;  // the waiting lines, joined by '\n'
  int lineCount_ = 0;
  int position_ = 0;
  bool positionWaits_ = false;
};

}  // namespace orgtree
