// How the window shows long work: repaints at most once per interval, the
// log's lines and the bar's position shown at those points, and everything
// in place when the work ends. The clock is the test's own.
#include "editor/ui/long_work_paint.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QProgressBar>
#include <chrono>
#include <string>

#include "support/text.h"

namespace orgtree {
namespace {

using std::chrono::milliseconds;

class LongWorkPaintTest : public ::testing::Test {
 protected:
  LongWorkPaint paint_{log_, bar_, [this] { return now_; }, [this] { ++paints_; }};

  void Advance(milliseconds by) { now_ += by; }
  QString Log() const { return log_.toPlainText(); }

  QPlainTextEdit log_;
  QProgressBar bar_;
  Throttle::Clock::time_point now_{std::chrono::hours(1)};
  int paints_ = 0;
};

TEST_F(LongWorkPaintTest, OutsideLongWorkLinesAndPositionShowAtOnce) {
  paint_.Start(10);
  paint_.Log(Utf8ToWin1251("ред едно"));
  paint_.Log("two");
  paint_.SetPosition(4);
  EXPECT_EQ(Log(), QString::fromUtf8("ред едно\ntwo"));
  EXPECT_EQ(bar_.value(), 4);
  EXPECT_EQ(paints_, 0);  // only a step repaints
}

TEST_F(LongWorkPaintTest, LinesWaitForADueStepAndComeInOrder) {
  paint_.Step();  // the first step is due at once
  ASSERT_EQ(paints_, 1);
  {
    const LongWorkPaint::Work work(paint_);
    paint_.Start(100);
    for (int i = 0; i < 5; ++i) {
      paint_.Log("line " + std::to_string(i));
      paint_.SetPosition(i + 1);
      paint_.Step();
    }
    EXPECT_EQ(paints_, 1);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(bar_.value(), 0);

    Advance(milliseconds(50));
    paint_.Log("line 5");
    paint_.Step();
    EXPECT_EQ(paints_, 2);
    EXPECT_EQ(Log(), "line 0\nline 1\nline 2\nline 3\nline 4\nline 5");
    EXPECT_EQ(bar_.value(), 5);

    paint_.Log("");  // an empty line is a line too
    paint_.Log("line 7");
    paint_.SetPosition(100);
    EXPECT_EQ(Log().count('\n'), 5);
  }
  // The end shows what waited, though no step was due.
  EXPECT_EQ(Log(), "line 0\nline 1\nline 2\nline 3\nline 4\nline 5\n\nline 7");
  EXPECT_EQ(bar_.value(), 100);
  EXPECT_EQ(paints_, 2);
}

// A step per millisecond for two seconds: one repaint per 50 ms, and at each
// one the bar stands at the last position given.
TEST_F(LongWorkPaintTest, RepaintsOncePerIntervalWithTheBarMoving) {
  const LongWorkPaint::Work work(paint_);
  paint_.Start(2000);
  int painted = 0;
  for (int ms = 1; ms <= 2000; ++ms) {
    Advance(milliseconds(1));
    paint_.SetPosition(ms);
    if (paints_ > painted) {
      painted = paints_;
      EXPECT_EQ(bar_.value(), ms);
    }
  }
  EXPECT_EQ(paints_, 40);
}

// Work that ends within the interval is not repainted in between; the event
// loop paints what its end showed.
TEST_F(LongWorkPaintTest, ShortWorkIsNotRepaintedMeanwhile) {
  {
    const LongWorkPaint::Work work(paint_);
    for (int ms = 0; ms < 49; ++ms) {
      paint_.Log("line");
      paint_.Step();
      Advance(milliseconds(1));
    }
  }
  EXPECT_EQ(paints_, 0);
  EXPECT_EQ(log_.document()->blockCount(), 49);
}

TEST_F(LongWorkPaintTest, WorkInsideWorkJoinsIt) {
  const int untouched = bar_.value();
  const LongWorkPaint::Work outer(paint_);
  {
    const LongWorkPaint::Work inner(paint_);
    paint_.Log("inner");
    paint_.SetPosition(3);
  }
  EXPECT_TRUE(paint_.Working());
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(bar_.value(), untouched);
  paint_.Log("outer");
  Advance(milliseconds(50));
  paint_.Step();
  EXPECT_EQ(Log(), "inner\nouter");
  EXPECT_EQ(bar_.value(), 3);
}

// A new start forgets a position the old run left waiting.
TEST_F(LongWorkPaintTest, StartShowsTheNewRangeAtOnce) {
  const LongWorkPaint::Work work(paint_);
  paint_.Start(10);
  paint_.SetPosition(9);
  paint_.Start(50);
  EXPECT_EQ(bar_.maximum(), 50);
  EXPECT_EQ(bar_.value(), 0);
  paint_.Step();
  EXPECT_EQ(bar_.value(), 0);
}

}  // namespace
}  // namespace orgtree
