#include "game/radar/ping_clock.h"

#include <cmath>

float PingClock::JitterFactor(float random01) {
  const float factor = 0.75f + 0.5f * random01;
  const float below = std::nextafter(1.25f, 0.0f);
  if (!(factor >= 0.75f)) return 0.75f;
  return factor < 1.25f ? factor : below;
}

PingClock::Action PingClock::Update(float dt, float random01) {
  timer_ += dt;
  if (currentInterval_ < 0.0f) currentInterval_ = pingInterval_;
  switch (GetState()) {
    case kFinished:
      state_.store(kIdle, std::memory_order_relaxed);
      return Action::kSwap;
    case kInFlight:
      timer_ += dt;
      return Action::kNone;
    case kIdle:
      break;
  }
  const bool due = kind_ == Kind::kRadar ? timer_ >= currentInterval_ : timer_ > currentInterval_;
  if (!due) return Action::kNone;
  timer_ -= currentInterval_;
  if (kind_ == Kind::kRadar) currentInterval_ = pingInterval_ * JitterFactor(random01);
  state_.store(kInFlight, std::memory_order_relaxed);
  return Action::kPost;
}
