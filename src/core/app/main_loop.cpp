/*
 * Turns measured time into frame steps: ComputeFrameTime bounds it, FramePacer spaces frames along
 * a moving deadline, and ApplicationClock adds each step to real and game time.
 */
#include "src/core/app/main_loop.h"

float ComputeFrameTime(double measuredSeconds, bool fixedRateEnabled, float fixedRate) {
  double seconds = measuredSeconds;
  if (fixedRateEnabled && fixedRate > 0.0f) seconds = 1.0 / static_cast<double>(fixedRate);
  // NaN reads as the shortest frame.
  if (!(seconds >= kMinimumFrameSeconds)) return kMinimumFrameSeconds;
  if (seconds > kStallSeconds) return kStallFrameSeconds;
  if (seconds > kMaximumFrameSeconds) return kMaximumFrameSeconds;
  return static_cast<float>(seconds);
}

double FramePacer::SleepBeforeNextFrame(double now) {
  if (period_ <= 0.0) return 0.0;
  // With period 0.02 and deadline 10.00, now 9.99 sleeps 0.01; 10.01 sleeps 0 and catches up;
  // 10.05 restarts the deadline at 10.07.
  double sleep = deadline_ - now;
  if (sleep < -period_) {
    // Far behind: do not race to catch up.
    deadline_ = now + period_;
    return 0.0;
  }
  deadline_ += period_;
  return sleep > 0.0 ? sleep : 0.0;
}

void ApplicationClock::BeginFrame(float realFrameTime) {
  frameTime_.store(realFrameTime, std::memory_order_relaxed);
  applicationTime_.store(applicationTime_.load(std::memory_order_relaxed) + realFrameTime, std::memory_order_relaxed);
  float game = 0.0f;
  if (!IsPaused()) {
    game = realFrameTime * TimeFactor();
  } else {
    uint32_t steps = pendingSteps_.load(std::memory_order_relaxed);
    // Takes one step per paused frame, so three injected steps last three frames; the exchange
    // retries if another thread changes the count.
    while (steps != 0 && !pendingSteps_.compare_exchange_weak(steps, steps - 1, std::memory_order_relaxed)) {
    }
    if (steps != 0) game = SingleStepTime();
  }
  gameDelta_.store(game, std::memory_order_relaxed);
  gameTime_.store(gameTime_.load(std::memory_order_relaxed) + game, std::memory_order_relaxed);
  frameCount_.fetch_add(1, std::memory_order_relaxed);
}
