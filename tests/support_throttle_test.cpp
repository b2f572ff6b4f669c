// The throttle that spaces out the window's repaints during long work, on a
// clock the test moves by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "support/throttle.h"

namespace orgtree {
namespace {

using std::chrono::milliseconds;

class ManualClock {
 public:
  Throttle::Now Reader() {
    return [this] { return now_; };
  }
  void Advance(milliseconds by) { now_ += by; }

 private:
  Throttle::Clock::time_point now_{std::chrono::hours(1)};
};

struct Call {
  int afterMs;  // how far the clock moved since the previous call
  bool due;
};

struct Case {
  const char* name;
  std::vector<Call> calls;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ThrottleCases : public ::testing::TestWithParam<Case> {};

TEST_P(ThrottleCases, LetsThroughOncePerInterval) {
  ManualClock clock;
  Throttle throttle(milliseconds(50), clock.Reader());
  int i = 0;
  for (const Call& call : GetParam().calls) {
    clock.Advance(milliseconds(call.afterMs));
    EXPECT_EQ(throttle.Due(), call.due) << "call " << i;
    ++i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ThrottleCases,
    ::testing::Values(
        Case{"FirstCallIsDue", {{0, true}}},
        Case{"NothingWithinTheInterval", {{0, true}, {0, false}, {10, false}, {39, false}}},
        Case{"DueAgainWhenTheIntervalHasPassed", {{0, true}, {49, false}, {1, true}, {1, false}}},
        // The interval counts from the call that was let through, not from
        // the one that was due: a late step does not bring the next closer.
        Case{"CountsFromTheLastCallLetThrough",
             {{0, true}, {120, true}, {40, false}, {9, false}, {1, true}}},
        Case{"LongGapLetsOneThrough", {{0, true}, {1000, true}, {0, false}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A step at every millisecond for a second, 50 ms apart: 20 let through, the
// first at once.
TEST(ThrottleTest, SteadyStepsAreLetThroughAtTheInterval) {
  ManualClock clock;
  Throttle throttle(milliseconds(50), clock.Reader());
  std::vector<int> through;
  for (int ms = 0; ms < 1000; ++ms) {
    if (throttle.Due()) through.push_back(ms);
    clock.Advance(milliseconds(1));
  }
  ASSERT_EQ(through.size(), 20u);
  for (std::size_t i = 0; i < through.size(); ++i) EXPECT_EQ(through[i], 50 * static_cast<int>(i));
}

// A restart, before the first call or after any, puts the next one a whole
// interval away.
TEST(ThrottleTest, RestartPutsTheNextCallAnIntervalAway) {
  ManualClock clock;
  Throttle throttle(milliseconds(50), clock.Reader());
  throttle.Restart();
  EXPECT_FALSE(throttle.Due());
  clock.Advance(milliseconds(50));
  EXPECT_TRUE(throttle.Due());
  clock.Advance(milliseconds(200));
  throttle.Restart();
  clock.Advance(milliseconds(49));
  EXPECT_FALSE(throttle.Due());
  clock.Advance(milliseconds(1));
  EXPECT_TRUE(throttle.Due());
}

// Without a clock of its own it reads the steady clock: the first call is due.
TEST(ThrottleTest, SteadyClockByDefault) {
  Throttle throttle(std::chrono::hours(1));
  EXPECT_TRUE(throttle.Due());
  EXPECT_FALSE(throttle.Due());
}

}  // namespace
}  // namespace orgtree
