// The sensors' ping clock: the first interval, the jitter's bounds, the
// doubled timer while a ping is in flight and the swap once it finished.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "game/radar/ping_clock.h"

namespace {

using Action = PingClock::Action;

TEST(PingClock, TheRadarWaitsOneFullIntervalThenJittersAndSwapsAfterTheJob) {
  PingClock clock(PingClock::Kind::kRadar, 1.0f);
  EXPECT_EQ(clock.Update(0.5f, 0.0f), Action::kNone);
  EXPECT_EQ(clock.CurrentInterval(), 1.0f);
  EXPECT_EQ(clock.Update(0.5f, 0.0f), Action::kPost);  // reached exactly: due
  EXPECT_EQ(clock.Timer(), 0.0f);
  EXPECT_EQ(clock.CurrentInterval(), 0.75f);
  EXPECT_EQ(clock.GetState(), PingClock::kInFlight);
  // In flight: twice the frame time, and never a second ping.
  EXPECT_EQ(clock.Update(0.25f, 0.0f), Action::kNone);
  EXPECT_EQ(clock.Update(0.25f, 0.0f), Action::kNone);
  EXPECT_EQ(clock.Timer(), 1.0f);
  clock.MarkFinished();
  EXPECT_EQ(clock.Update(0.0f, 0.0f), Action::kSwap);
  EXPECT_EQ(clock.GetState(), PingClock::kIdle);
  // Overdue: the next update pings and keeps the rest of the timer.
  EXPECT_EQ(clock.Update(0.0f, 0.5f), Action::kPost);
  EXPECT_EQ(clock.Timer(), 0.25f);
  EXPECT_EQ(clock.CurrentInterval(), 1.0f);
}

TEST(PingClock, TheVisualSensorPingsOnlyPastItsFixedInterval) {
  PingClock clock(PingClock::Kind::kVisual, 0.5f);
  EXPECT_EQ(clock.Update(0.5f, 0.9f), Action::kNone);  // equal is not past
  EXPECT_EQ(clock.Update(0.125f, 0.9f), Action::kPost);
  EXPECT_EQ(clock.CurrentInterval(), 0.5f);
  EXPECT_EQ(clock.Timer(), 0.125f);
}

TEST(PingClock, TheJitterFactorStaysInsideItsHalfOpenRange) {
  struct Case {
    float random;
    float factor;
  };
  const float below = std::nextafter(1.25f, 0.0f);
  const Case cases[] = {{0.0f, 0.75f}, {0.5f, 1.0f},   {std::nextafter(1.0f, 0.0f), below},
                        {1.0f, below}, {-1.0f, 0.75f}, {std::nanf(""), 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.random);
    EXPECT_EQ(PingClock::JitterFactor(c.random), c.factor);
  }
}

TEST(PingClock, AJobOnAnotherThreadIsSeenFinishedWithItsResults) {
  PingClock clock(PingClock::Kind::kRadar, 0.1f);
  ASSERT_EQ(clock.Update(0.1f, 0.5f), Action::kPost);
  int results = 0;
  std::thread job([&] {
    results = 42;  // the back buffer, written before the state
    clock.MarkFinished();
  });
  Action action = Action::kNone;
  // Updates go on while the job runs; the swap comes once it has finished
  // (the deadline only guards against a hang).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (action != Action::kSwap && std::chrono::steady_clock::now() < deadline) {
    action = clock.Update(0.0f, 0.5f);
    if (action == Action::kSwap) {
      EXPECT_EQ(results, 42);
    } else {
      std::this_thread::yield();
    }
  }
  job.join();
  EXPECT_EQ(action, Action::kSwap);
}

}  // namespace
