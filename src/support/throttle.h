#pragma once
// Lets a step through at most once per interval, so that long work can show
// how far it has got without paying for it at every row.
#include <chrono>
#include <functional>

namespace orgtree {

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;
  // The clock read at each call: the steady clock, or a test's own.
  using Now = std::function<Clock::time_point()>;

  explicit Throttle(Clock::duration interval, Now now = &Clock::now);
  // True at the first call, then once the interval has passed since the last
  // call that gave true.
  bool Due();
  // The next call is due one interval from now.
  void Restart();

 private:
  Clock::duration interval_;
  Now now_;
  Clock::time_point next_;
  bool started_ = false;
};

}  // namespace orgtree
