/*
 * Checks second/nanosecond time values, the clocks that produce them, the sleep helpers and the
 * calendar type. Many tests walk a table of inputs and expected results with EXPECT checks, so one
 * bad row is reported and the remaining rows still run. The clock tests read real clocks and
 * bracket a reading between two others, so a pause by the scheduler widens the bounds. Tests that
 * need the monotonic clock call StartClocks first, and those that change the start time or TZ put
 * the old value back. The last test uses no real time: it feeds computed tick and counter values
 * to the steering and replays twenty minutes in a loop.
 */
#include "src/core/platform/time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A raw pair and the pair it must become. The input nanoseconds are 64-bit because rows such as
// 2500000000 do not fit the 32-bit result field.
struct TimeCase {
  int64_t seconds;
  int64_t nanoseconds;
  int64_t wantSeconds;
  int32_t wantNanoseconds;
};

TEST(TimeTest, Normalisation) {
  // In a normalised pair the nanoseconds stay within 999999999 either way and never have the
  // opposite sign to the seconds. For {-2, 1500000000} the total is -0.5 s: carrying a second
  // gives -1 and 500000000, and evening out the signs gives 0 and -500000000.
  const TimeCase cases[] = {
      {1, -1, 0, 999999999},
      {-1, 1, 0, -999999999},
      {0, -5, 0, -5},
      {0, 2500000000, 2, 500000000},
      {0, -2500000000, -2, -500000000},
      {-2, 1500000000, 0, -500000000},
      {5, 0, 5, 0},
      {3, 999999999, 3, 999999999},
      {0, 1000000000, 1, 0},
  };
  for (const TimeCase& c : cases) {
    oTime t;
    t.Set(c.seconds, c.nanoseconds);
    EXPECT_EQ(t.seconds, c.wantSeconds) << c.seconds << "," << c.nanoseconds;
    EXPECT_EQ(t.nanoseconds, c.wantNanoseconds) << c.seconds << "," << c.nanoseconds;
    EXPECT_TRUE(t.IsNormalised());
  }
}

TEST(TimeTest, IsNormalisedAndNormaliseOnRawFields) {
  oTime t;
  // Writing the fields directly bypasses Set, so the mixed signs stay until Normalise is called.
  t.seconds = 1;
  t.nanoseconds = -1;
  EXPECT_FALSE(t.IsNormalised());
  t.Normalise();
  EXPECT_EQ(t, oTime(0, 999999999));
  // The nanoseconds are one past their limit and also oppose the seconds; together the two parts
  // cancel to exactly zero.
  t.seconds = -1;
  t.nanoseconds = 1000000000;
  EXPECT_FALSE(t.IsNormalised());
  t.Normalise();
  EXPECT_EQ(t, oTime(0, 0));
}

TEST(TimeTest, Division) {
  struct Case {
    oTime time;
    int32_t divisor;
    oTime want;
  };
  // Quotients are cut toward zero, not rounded: 999999999 / 1000 is 999999.999 and gives 999999.
  // An odd number of seconds passes its remainder down, so 7 / -2 becomes -3 s and -500000000 ns,
  // with both parts carrying the sign.
  const Case cases[] = {
      {oTime(3, 0), 2, oTime(1, 500000000)},    {oTime(-3, 0), 2, oTime(-1, -500000000)},
      {oTime(1, 0), 3, oTime(0, 333333333)},    {oTime(0, 999999999), 1000, oTime(0, 999999)},
      {oTime(7, 0), -2, oTime(-3, -500000000)},
  };
  for (const Case& c : cases) {
    const oTime q = c.time / c.divisor;
    EXPECT_EQ(q, c.want) << c.time.seconds << " / " << c.divisor << " = " << q.seconds << "," << q.nanoseconds;
    // The in-place operator must agree with the binary one; it works on a copy because the table
    // is const.
    oTime in = c.time;
    in /= c.divisor;
    EXPECT_EQ(in, c.want);
  }
}

TEST(TimeTest, Scaling) {
  struct Case {
    oTime time;
    double factor;
    oTime want;
  };
  // Fractions must cross between the two parts in both directions: 0.75 s x 2 carries a second up,
  // while -2 s x 0.25 leaves no whole second, so the sign is held by the nanoseconds alone.
  const Case cases[] = {
      {oTime(1, 500000000), -1.0, oTime(-1, -500000000)},
      {oTime(1, 500000000), 2.0, oTime(3, 0)},
      {oTime(0, 750000000), 2.0, oTime(1, 500000000)},
      {oTime(-2, 0), 0.25, oTime(0, -500000000)},
      {oTime(10, 0), 0.0, oTime(0, 0)},
  };
  for (const Case& c : cases) {
    const oTime r = c.time * c.factor;
    EXPECT_EQ(r, c.want) << c.time.seconds << "," << c.time.nanoseconds << " x " << c.factor << " = " << r.seconds
                         << "," << r.nanoseconds;
    EXPECT_TRUE(r.IsNormalised());
  }
}

TEST(TimeTest, SumsDifferencesAndNanosecondArithmetic) {
  EXPECT_EQ(oTime(1, 500000000) + oTime(0, 700000000), oTime(2, 200000000));
  EXPECT_EQ(oTime(1, 0) - oTime(1, 500000000), oTime(0, -500000000));
  EXPECT_EQ(oTime(-1, -500000000) + oTime(2, 0), oTime(0, 500000000));
  // The Nanoseconds helpers return plain counts, so these two lines use the operators that take an
  // integer on the right. In the second, 1.9 s + 2.2 s has to carry to reach 4.1 s.
  EXPECT_EQ(oTime(1, 0) - Nanoseconds::FromMilliseconds(1500), oTime(0, -500000000));
  EXPECT_EQ(oTime(1, 900000000) + Nanoseconds::FromSecondsF(2.2), oTime(4, 100000000));
  // One value runs through all the steps, so an error carries into the later checks: 0.6 + 0.6 =
  // 1.2, less 2 is -0.8, plus 3 is 2.2, less 0.200001 is 1.999999 s.
  oTime t(0, 0);
  t += oTime(0, 600000000);
  t += oTime(0, 600000000);
  EXPECT_EQ(t, oTime(1, 200000000));
  t -= oTime(2, 0);
  EXPECT_EQ(t, oTime(0, -800000000));
  t += Nanoseconds::FromSeconds(3);
  EXPECT_EQ(t, oTime(2, 200000000));
  t -= Nanoseconds::FromMicroseconds(200001);
  EXPECT_EQ(t, oTime(1, 999999000));
}

TEST(TimeTest, Comparisons) {
  // Two spellings of one second must compare equal.
  EXPECT_TRUE(oTime(1, 0) == oTime(0, 1000000000));
  EXPECT_FALSE(oTime(1, 0) == oTime(1, 1));
  EXPECT_TRUE(oTime(2, 0) > oTime(1, 999999999));
  EXPECT_TRUE(oTime(1, 2) > oTime(1, 1));
  EXPECT_FALSE(oTime(1, 1) > oTime(1, 1));
  // With zero seconds the sign sits in the nanoseconds, so the order must take them into account:
  // -1 ns is later than -1 s.
  EXPECT_TRUE(oTime(0, -1) > oTime(-1, 0));
}

TEST(TimeTest, Conversions) {
  const oTime t(-1, -500000000);
  EXPECT_DOUBLE_EQ(t.ToSeconds(), -1.5);
  EXPECT_FLOAT_EQ(t.ToSecondsF(), -1.5f);
  EXPECT_EQ(t.ToNanoseconds(), -1500000000.0L);
  EXPECT_EQ(t.ToMilliseconds(), -1500);
  EXPECT_EQ(t.ToMicroseconds(), -1500000);
  // Conversions to coarser units drop the remainder toward zero, so -1999 ns is -1 microsecond and
  // not -2.
  EXPECT_EQ(oTime(0, 1999999).ToMilliseconds(), 1);
  EXPECT_EQ(oTime(0, -1999).ToMicroseconds(), -1);
  // The 32-bit millisecond count is the low half of the 64-bit one.
  EXPECT_EQ(oTime(4294968, 0).ToMilliseconds32(), static_cast<uint32_t>(4294968000LL - 4294967296LL));
  EXPECT_EQ(NanosecondsToMilliseconds(-1999999), -1);
  EXPECT_EQ(NanosecondsToMilliseconds(2999999), 2);
}

TEST(TimeTest, NanosecondCounts) {
  EXPECT_EQ(Nanoseconds::FromMicroseconds(-3), -3000);
  EXPECT_EQ(Nanoseconds::FromMilliseconds(int32_t{7}), 7000000);
  EXPECT_EQ(Nanoseconds::FromMilliseconds(int64_t{5000000000}), 5000000000000000);
  // The 32-bit argument has to be widened before it is multiplied; the result, 2e18, still fits a
  // signed 64-bit count.
  EXPECT_EQ(Nanoseconds::FromSeconds(int32_t{2000000000}), 2000000000000000000);
  EXPECT_EQ(Nanoseconds::FromSecondsF(1.5), 1500000000);
  // -1.9 ns is cut to -1, not rounded to -2.
  EXPECT_EQ(Nanoseconds::FromSecondsF(-0.0000000019), -1);
}

// --- Clocks -------------------------------------------------------------------

TEST(ClockTest, TicksToSecondsTakesTheDifferenceAsUnsigned) {
  InitPerformanceCounter();
  EXPECT_EQ(TicksToSeconds(1000000000), 1.0L);
  EXPECT_EQ(TicksToSeconds(250000000), 0.25L);
  // As unsigned, -1 is 2^64 - 1 ticks, about 18446744073.7 s, which is just above the bound.
  EXPECT_GT(TicksToSeconds(-1), 1.8e10L);
}

TEST(ClockTest, TicksToMillisecondsKeepsTheSign) {
  InitPerformanceCounter();
  // Unlike the conversion to seconds, a negative difference stays negative here: -2000000 ticks is
  // -2 ms. The INT64_MAX row covers the largest positive count.
  const struct {
    int64_t ticks;
    double milliseconds;
  } cases[] = {{1000000000, 1000.0}, {1500000, 1.5}, {0, 0.0}, {-2000000, -2.0}, {INT64_MAX, 9223372036854.775807}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_DOUBLE_EQ(TicksToMilliseconds(c.ticks), c.milliseconds);
  }
}

TEST(ClockTest, PerformanceCounterIsTheMonotonicNanosecondClock) {
  const auto monotonic = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  };
  // The counter is read between two direct readings of the system's monotonic clock. It can only
  // fall between them if it shares that clock's unit and zero point.
  const int64_t before = monotonic();
  const int64_t counter = GetPerformanceCounter();
  const int64_t after = monotonic();
  EXPECT_GE(counter, before);
  EXPECT_LE(counter, after);
}

TEST(ClockTest, SystemTimeCountsFrom1601) {
  // Bracketed by the system clock read before and after, in whole seconds.
  const auto realSeconds = [] {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The added constant is the number of seconds from 1601 to 1970, where the Unix clock starts:
    // 134774 days x 86400.
    return static_cast<int64_t>(ts.tv_sec) + 11644473600LL;
  };
  const int64_t before = realSeconds();
  // Passing false reads the system time, true the monotonic clock. The file time is read second,
  // so its whole seconds may not be smaller than this reading's.
  const oTime now(false);
  const uint64_t fileTime = GetSystemTimeAsFileTime();
  const int64_t after = realSeconds();
  EXPECT_GE(now.seconds, before);
  EXPECT_LE(now.seconds, after);
  // File time counts in units of 100 ns, 10000000 to the second, so the last two digits of the
  // nanoseconds are zero.
  EXPECT_EQ(now.nanoseconds % 100, 0);
  EXPECT_TRUE(now.IsNormalised());
  EXPECT_GE(static_cast<int64_t>(fileTime / 10000000), now.seconds);
  EXPECT_LE(static_cast<int64_t>(fileTime / 10000000), after);
}

TEST(ClockTest, MonotonicClockFollowsThePerformanceCounter) {
  StartClocks();
  ASSERT_TRUE(ClocksStarted());
  // Each reading is bracketed by counter readings, so that time lost to the
  // scheduler between the readings widens the bounds instead of failing.
  const int64_t beforeA = GetPerformanceCounter();
  const oTime a(true);
  const int64_t afterA = GetPerformanceCounter();
  std::this_thread::sleep_for(100ms);
  const int64_t beforeB = GetPerformanceCounter();
  const oTime b(true);
  const int64_t afterB = GetPerformanceCounter();
  const int64_t before = beforeA;
  EXPECT_TRUE(a.IsNormalised());
  // Steered, but never by more than the rate limits allow.
  const double measured = (b - a).ToSeconds();
  // The shortest possible gap runs from the end of the first reading to the start of the second,
  // the longest from the start of the first to the end of the second. The 20 % is the steering's
  // rate limit and the 2 ms is slack; a gap of exactly 100 ms would allow 78 to 122 ms.
  const double shortest = static_cast<double>(beforeB - afterA) * 1e-9;
  const double longest = static_cast<double>(afterB - beforeA) * 1e-9;
  EXPECT_GT(measured, shortest * 0.8 - 0.002);
  EXPECT_LT(measured, longest * 1.2 + 0.002);
  const double rate = MonotonicClock::Rate();
  EXPECT_GE(rate, 0.8);
  EXPECT_LE(rate, 1.2);
  // Close to the counter itself.
  EXPECT_NEAR(a.ToSeconds(), static_cast<double>(before) * 1e-9, 1.0);
}

TEST(ClockTest, MonotonicClockNeverGoesBackwardsAcrossThreads) {
  StartClocks();
  // Each reading is taken after loading the newest published one, so it may
  // never be smaller, whichever thread published it.
  std::atomic<int64_t> published{0};
  std::atomic<int> backwards{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 100000; ++n) {
        // The acquire load pairs with the release in the exchange below, so the clock reading that
        // follows comes after the one that was published.
        const int64_t seen = published.load(std::memory_order_acquire);
        const oTime now(true);
        const int64_t ns = now.seconds * 1000000000 + now.nanoseconds;
        // Violations are counted and checked once after the join, which keeps the loop tight.
        if (ns < seen) ++backwards;
        int64_t current = seen;
        // Raises the shared maximum without ever lowering it. A failed exchange reloads current:
        // if this thread holds 120 and another has just published 130, current becomes 130 and the
        // loop ends without a store.
        while (current < ns && !published.compare_exchange_weak(current, ns, std::memory_order_acq_rel)) {
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(backwards.load(), 0);
}

TEST(ClockTest, ElapsedAndStartTimes) {
  StartClocks();
  const int64_t first = ElapsedNanoseconds();
  std::this_thread::sleep_for(5ms);
  const int64_t second = ElapsedNanoseconds();
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first);

  // The start time is shared by the whole process, so it is kept here and put back below for the
  // tests that follow.
  const oTime saved = GetStartSystemTime();
  // 13000000000 s after 1601 falls in December 2012, so a start time never taken from the system
  // clock would fail.
  EXPECT_GT(saved.seconds, 13000000000LL);
  // The nanoseconds exceed one second on purpose: the setter must carry, turning ...930 and
  // 1500000000 into ...931 and 500000000.
  SetStartSystemTime(13353687930, 1500000000);
  EXPECT_EQ(GetStartSystemTime(), oTime(13353687931, 500000000));
  SetStartSystemTime(saved.seconds, saved.nanoseconds);
  EXPECT_EQ(GetStartSystemTime(), saved);
  EXPECT_GT(oTime(true), GetStartMonotonicTime());
}

TEST(SleepTest, MillisecondsForSeconds) {
  struct Case {
    float seconds;
    uint32_t milliseconds;
  };
  // A positive wait under 1 ms becomes 1, so it is not lost, but above that fractions are dropped:
  // 0.0015 s gives 1. Negative values and NaN give 0, and a wait too long for 32 bits is held at
  // 0xFFFFFFFE.
  const Case cases[] = {
      {0.0004f, 1},         {0.0f, 0},    {-0.5f, 0},   {-0.0004f, 0},
      {0.25f, 250},         {0.0015f, 1}, {2.0f, 2000}, {std::numeric_limits<float>::quiet_NaN(), 0},
      {1e10f, 0xFFFFFFFEu},
  };
  for (const Case& c : cases) EXPECT_EQ(SleepMillisecondsFor(c.seconds), c.milliseconds) << c.seconds;
}

TEST(SleepTest, SleepSecondsSleeps) {
  const auto start = std::chrono::steady_clock::now();
  SleepSeconds(0.02f);
  // The bound is 1 ms below the requested 20 ms to leave room for timer granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 19ms);
  // Nothing to wait for (the table above pins the conversion to 0 ms).
  SleepSeconds(0.0f);
  SleepSeconds(-1.0f);
}

// --- oDateTime -------------------------------------------------------------------

std::string Text(const oDateTime& d) {
  // The expected form has 19 characters, so 64 bytes leave ample room for it and its terminator.
  char buffer[64];
  d.ToString(buffer, sizeof(buffer));
  return buffer;
}

TEST(DateTimeTest, ZeroDate) {
  const oDateTime zero;
  EXPECT_EQ(Text(zero), "1601-01-01 00:00:00");
  EXPECT_EQ(zero.ToTime(), oTime(0, 0));
  const oDateTime back = oDateTime::FromTime(oTime(0, 0), oDateTime::kUtc);
  EXPECT_EQ(back.year, 1601);
  EXPECT_EQ(back.weekday, 0);  // a Monday
  EXPECT_EQ(Text(back), "1601-01-01 00:00:00");
}

TEST(DateTimeTest, KnownDatesRoundTrip) {
  struct Case {
    oTime time;
    const char* text;
    int32_t weekday;
    int32_t nanoseconds;
  };
  // Weekdays count from Monday as 0. A time before 1601 borrows from the previous day, so -1.5 s
  // is 23:59:58 with a positive half second. Nanoseconds are cut to whole milliseconds: 250999999
  // becomes 250000000.
  const Case cases[] = {
      {oTime(13353687930, 250999999), "2024-02-29 13:45:30", 3, 250000000},
      {oTime(11630290660, 0), "1969-07-20 20:17:40", 6, 0},
      {oTime(-1, -500000000), "1600-12-31 23:59:58", 6, 500000000},
  };
  for (const Case& c : cases) {
    const oDateTime d = oDateTime::FromTime(c.time, oDateTime::kUtc);
    EXPECT_EQ(Text(d), c.text);
    EXPECT_EQ(d.weekday, c.weekday) << c.text;
    EXPECT_EQ(d.nanoseconds, c.nanoseconds) << c.text;
    // The calendar keeps milliseconds.
    const oTime back = d.ToTime();
    EXPECT_EQ(back.ToMilliseconds(), c.time.ToMilliseconds()) << c.text;
  }
}

TEST(DateTimeTest, SetFillsTheWeekdayAndCarriesOutOfRangeFields) {
  struct Case {
    int64_t year;
    int32_t month;
    uint8_t day;
    uint8_t hour;
    const char* text;
    int32_t weekday;
  };
  // Months count from 0 and days from 1, so month 1 with day 29 is 29 February, which in 2023
  // carries to 1 March. Month 12 is January of the next year, and hour 24 is midnight of the next
  // day.
  const Case cases[] = {
      {2024, 1, 29, 13, "2024-02-29 13:00:00", 3},
      {2023, 11, 31, 24, "2024-01-01 00:00:00", 0},
      {2023, 12, 1, 0, "2024-01-01 00:00:00", 0},
      {2023, 1, 29, 0, "2023-03-01 00:00:00", 2},
  };
  for (const Case& c : cases) {
    oDateTime given;
    given.year = c.year;
    given.month = c.month;
    given.day = c.day;
    given.hour = c.hour;
    // 7 lies outside the weekdays 0 to 6 and makes Set compute the weekday and carry the other
    // fields.
    given.weekday = 7;
    oDateTime d;
    d.Set(given);
    EXPECT_EQ(Text(d), c.text);
    EXPECT_EQ(d.weekday, c.weekday) << c.text;
  }
  // A computed weekday is copied as it is.
  oDateTime given;
  given.weekday = 4;
  given.hour = 30;
  oDateTime d;
  d.Set(given);
  EXPECT_EQ(d.weekday, 4);
  EXPECT_EQ(d.hour, 30);
}

TEST(DateTimeTest, LocalModeAppliesTheZoneOffset) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv is called, because changing the variable may invalidate the pointer that
  // getenv returned.
  const std::string savedZone = saved != nullptr ? saved : "";
  setenv("TZ", "XYZ-2", 1);  // two hours east of UTC
  tzset();
  // Both conversions must run while the test zone is in force; the texts are compared only after
  // the old zone is back.
  const oDateTime local = oDateTime::FromTime(oTime(13353687930, 0), oDateTime::kLocal);
  const oDateTime utc = oDateTime::FromTime(oTime(13353687930, 0), oDateTime::kUtc);
  if (saved != nullptr) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    // A variable that was not set is removed again, since an unset TZ selects the system's default
    // zone.
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(Text(local), "2024-02-29 15:45:30");
  EXPECT_EQ(Text(utc), "2024-02-29 13:45:30");
}

}  // namespace

namespace {

// Drives the steering by hand: a millisecond tick that advances in 4 ms steps
// and a counter (1e9 counts per second) that runs fast or slow against it.
struct SteeringRun {
  double counterSpeed;  // counter seconds per tick-clock second
  int64_t readEveryUs;  // time between readings
  double worstErrorMs = 0.0;
  bool wentBackwards = false;

  void Run(int64_t minutes) {
    const int64_t tickMs = 4;
    auto counterAt = [&](int64_t us) {
      // Microseconds become nanoseconds, scaled by the speed, on top of a start of 5000 s. At
      // speed 1.001 one second advances the counter by 1001000000.
      return static_cast<uint64_t>(5e12 + static_cast<double>(us) * 1e3 * counterSpeed);
    };
    // Integer division holds the tick still between edges: 1003999 us is 1003 ms and reads as
    // 1000.
    auto tickAt = [&](int64_t us) { return static_cast<uint64_t>(us / 1000 / tickMs * tickMs); };
    MonotonicSteering steering;
    int64_t startUs = 1'000'000;  // a tick edge
    // The two counter readings lie one 4 ms tick apart, and the tick count belongs to the later
    // one.
    steering.Start(1'000'000'000, counterAt(startUs - tickMs * 1000), counterAt(startUs), tickAt(startUs));
    uint64_t previous = 0;
    for (int64_t us = startUs + readEveryUs; us < startUs + minutes * 60'000'000; us += readEveryUs) {
      const uint64_t corrected = steering.Corrected(tickAt(us), counterAt(us));
      // Equal readings are allowed; only a smaller one counts as going backwards.
      if (corrected < previous) wentBackwards = true;
      previous = corrected;
      // Where the corrected counter should stand: the start reading plus the
      // tick clock's own elapsed time.
      const double ideal = static_cast<double>(counterAt(startUs)) + static_cast<double>(us - startUs) * 1e3;
      const double errorMs = std::abs(static_cast<double>(corrected) - ideal) / 1e6;
      // The worst error of the whole run is kept, so a brief excursion fails the test even if the
      // clock recovers.
      if (errorMs > worstErrorMs) worstErrorMs = errorMs;
    }
  }
};

}  // namespace

TEST(ClockTest, SteeringKeepsTheClockOnTheTickCountOverASession) {
  // Without steering, a speed of 1.001 would drift 1.2 s in 20 minutes, a hundred times the 12 ms
  // allowed. Periods such as 997 us do not divide the 4 ms tick, so the readings wander across its
  // edges.
  struct Case {
    double counterSpeed;
    int64_t readEveryUs;
  } cases[] = {
      {1.0, 50'000}, {1.0, 16'667}, {1.0, 1'000}, {1.0, 997}, {1.001, 50'000}, {0.999, 16'667}, {1.0002, 3'001},
  };
  for (const Case& c : cases) {
    SteeringRun run{c.counterSpeed, c.readEveryUs};
    run.Run(20);
    EXPECT_FALSE(run.wentBackwards) << c.counterSpeed << " every " << c.readEveryUs << " us";
    // Within a few ticks of the tick clock after 20 minutes, whatever the
    // reading pattern.
    EXPECT_LT(run.worstErrorMs, 12.0) << c.counterSpeed << " every " << c.readEveryUs << " us";
  }
}
