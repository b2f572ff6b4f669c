/*
 * Rate-limits a step by comparing an injected clock with the earliest time at which the next one
 * may pass.
 */
#include "support/throttle.h"

#include <utility>

namespace orgtree {

Throttle::Throttle(Clock::duration interval, Now now) : interval_(interval), now_(std::move(now)) {}

bool Throttle::Due() {
  const Clock::time_point now = now_();
  if (started_ && now < next_) return false;
  started_ = true;
  next_ = now + interval_;
  return true;
}

void Throttle::Restart() {
  started_ = true;
  next_ = now_() + interval_;
}

}  // namespace orgtree
