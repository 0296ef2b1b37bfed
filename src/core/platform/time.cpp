#include "src/core/platform/time.h"

#include <errno.h>
#include <inttypes.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "src/core/platform/locks.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// Seconds from 1601-01-01 to 1970-01-01 (both UTC).
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// Normalises seconds and nanoseconds: carries whole seconds out of the
// nanoseconds, then gives the nanoseconds the sign of the seconds.
void NormaliseParts(int64_t& s, int64_t& ns) {
  s += ns / kNanosecondsPerSecond;
  ns %= kNanosecondsPerSecond;
  if (ns < 0 && s > 0) {
    s -= 1;
    ns += kNanosecondsPerSecond;
  } else if (ns > 0 && s < 0) {
    s += 1;
    ns -= kNanosecondsPerSecond;
  }
}

int64_t FloorDiv(__int128 a, int64_t b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int64_t>(q);
}

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
constexpr int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const uint32_t yoe = static_cast<uint32_t>(y - era * 400);
  const uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The date of a day counted from 1970-01-01 (month 1..12).
void CivilFromDays(int64_t z, int64_t& year, uint32_t& month, uint32_t& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const uint32_t doe = static_cast<uint32_t>(z - era * 146097);
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint32_t mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// Day number of 1601-01-01 counted from 1970-01-01.
constexpr int64_t kDay1601 = DaysFromCivil(1601, 1, 1);

int64_t ClockNanoseconds(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// --- Performance counter ----------------------------------------------------

std::atomic<int64_t> gCounterFrequency{0};

// --- Monotonic clock state ---------------------------------------------------

struct MonotonicClockState {
  MonotonicSteering steering;
  std::atomic<int32_t> lockWord{0};
};

MonotonicClockState gClock;
std::once_flag gClockInitOnce;

// The system tick count in milliseconds: the scheduler's coarse clock, which
// advances in ticks (the same time base as the performance counter).
uint64_t TickCount() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void ClockLock() {
  int32_t expected = 0;
  while (!gClock.lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = 0;
    SpinPause(32);
  }
}

void ClockUnlock() { gClock.lockWord.store(0, std::memory_order_release); }

void InitMonotonicClock() {
  InitPerformanceCounter();
  const uint64_t c0 = static_cast<uint64_t>(GetPerformanceCounter());
  const uint64_t t0 = TickCount();
  uint64_t c1;
  uint64_t t1;
  do {
    c1 = static_cast<uint64_t>(GetPerformanceCounter());
    t1 = TickCount();
  } while (t1 == t0);
  gClock.steering.Start(gCounterFrequency.load(std::memory_order_relaxed), c0, c1, t1);
  gClock.lockWord.store(0, std::memory_order_release);
}

uint64_t CorrectedCounter() {
  ClockLock();
  const uint64_t t = TickCount();
  const uint64_t c = static_cast<uint64_t>(GetPerformanceCounter());
  const uint64_t corrected = gClock.steering.Corrected(t, c);
  ClockUnlock();
  return corrected;
}

}  // namespace

void MonotonicSteering::Start(int64_t counterFrequency, uint64_t c0, uint64_t c1, uint64_t t1) {
  frequency = counterFrequency;
  rate = 1.0;
  calibrationSpan = static_cast<int64_t>(c1 - c0);
  lastCounter = c1;
  lastCorrected = c1;
  lastTick = t1;
  offset = static_cast<int64_t>(static_cast<__int128>(c1) -
                                static_cast<__int128>(frequency) * static_cast<__int128>(t1) / 1000);
  updateCount = 0.0;
  meanError = 0.0;
}

uint64_t MonotonicSteering::Corrected(uint64_t tick, uint64_t counter) {
  const uint64_t elapsed = counter - lastCounter;
  const uint64_t corrected = lastCorrected + static_cast<uint64_t>(static_cast<double>(elapsed) * rate);
  if (tick != lastTick) {
    const __int128 expected = static_cast<__int128>(frequency) * static_cast<__int128>(tick) / 1000;
    const double error = static_cast<double>(static_cast<__int128>(corrected) - expected - offset);
    updateCount += 1.0;
    meanError += (error - meanError) / updateCount;
    // Take three quarters of the present error out over an interval as long
    // as the one just measured (at least one tick). Steering on the all-time
    // mean instead never settles when readings are further apart than a
    // tick: the rate swings between its limits and the clock wanders off
    // real time by seconds over a session.
    const double span = static_cast<double>(calibrationSpan > 0 ? calibrationSpan : 1);
    const double interval = static_cast<double>(elapsed) > span ? static_cast<double>(elapsed) : span;
    double next = 1.0 - error / interval * 0.75;
    if (!(next >= 0.8)) {
      next = 0.8;
    } else if (next > 1.2) {
      next = 1.2;
    }
    rate = next;
    lastTick = tick;
    lastCounter = counter;
    lastCorrected = corrected;
  }
  return corrected;
}

namespace {

// --- Start values -------------------------------------------------------------

std::mutex gStartMutex;
oTime gStartSystemTime;
oTime gStartMonotonicTime;
std::atomic<bool> gClocksStarted{false};
std::once_flag gStartClocksOnce;

}  // namespace

// --- oTime -------------------------------------------------------------------

oTime::oTime(bool monotonic) {
  if (monotonic) {
    *this = MonotonicClock::Now();
  } else {
    const uint64_t fileTime = GetSystemTimeAsFileTime();
    seconds = static_cast<int64_t>(fileTime / kFileTimeUnitsPerSecond);
    nanoseconds = static_cast<int32_t>((fileTime % kFileTimeUnitsPerSecond) * 100);
  }
}

void oTime::Set(int64_t s, int64_t ns) {
  NormaliseParts(s, ns);
  seconds = s;
  nanoseconds = static_cast<int32_t>(ns);
}

bool oTime::IsNormalised() const {
  if (nanoseconds < -999999999 || nanoseconds > 999999999) return false;
  if (nanoseconds < 0 && seconds > 0) return false;
  if (nanoseconds > 0 && seconds < 0) return false;
  return true;
}

void oTime::Normalise() { Set(seconds, nanoseconds); }

oTime oTime::operator+(const oTime& other) const {
  return oTime(seconds + other.seconds, static_cast<int64_t>(nanoseconds) + other.nanoseconds);
}

oTime oTime::operator-(const oTime& other) const {
  return oTime(seconds - other.seconds, static_cast<int64_t>(nanoseconds) - other.nanoseconds);
}

oTime& oTime::operator+=(const oTime& other) { return *this = *this + other; }

oTime& oTime::operator-=(const oTime& other) { return *this = *this - other; }

oTime oTime::operator+(int64_t ns) const {
  return oTime(seconds + ns / kNanosecondsPerSecond, nanoseconds + ns % kNanosecondsPerSecond);
}

oTime oTime::operator-(int64_t ns) const {
  return oTime(seconds - ns / kNanosecondsPerSecond, nanoseconds - ns % kNanosecondsPerSecond);
}

oTime& oTime::operator+=(int64_t ns) { return *this = *this + ns; }

oTime& oTime::operator-=(int64_t ns) { return *this = *this - ns; }

oTime oTime::operator/(int32_t n) const {
  const int64_t s = seconds / n;
  const int64_t ns = ((seconds % n) * kNanosecondsPerSecond + nanoseconds) / n;
  return oTime(s, ns);
}

oTime& oTime::operator/=(int32_t n) { return *this = *this / n; }

oTime oTime::operator*(double x) const {
  const long double total =
      (static_cast<long double>(seconds) + static_cast<long double>(nanoseconds) / 1e9L) * static_cast<long double>(x);
  long double whole = std::floor(std::fabs(total));
  if (total < 0) whole = -whole;
  const int64_t ns = static_cast<int64_t>((total - whole) * 1e9L);
  return oTime(static_cast<int64_t>(whole), ns);
}

oTime& oTime::operator*=(double x) { return *this = *this * x; }

// --- Performance counter -------------------------------------------------------

void InitPerformanceCounter() {
  // CLOCK_MONOTONIC counts nanoseconds.
  gCounterFrequency.store(kNanosecondsPerSecond, std::memory_order_relaxed);
}

int64_t GetPerformanceCounter() { return ClockNanoseconds(CLOCK_MONOTONIC); }

long double TicksToSeconds(int64_t ticks) {
  return static_cast<long double>(static_cast<uint64_t>(ticks)) /
         static_cast<long double>(static_cast<uint64_t>(gCounterFrequency.load(std::memory_order_relaxed)));
}

double TicksToMilliseconds(int64_t ticks) {
  const int64_t frequency = gCounterFrequency.load(std::memory_order_relaxed);
  return static_cast<double>(static_cast<long double>(ticks) * 1000.0L / static_cast<long double>(frequency));
}

// --- Monotonic clock -------------------------------------------------------------

void MonotonicClock::Init() { std::call_once(gClockInitOnce, &InitMonotonicClock); }

oTime MonotonicClock::Now() {
  Init();
  const uint64_t counts = CorrectedCounter();
  const uint64_t frequency = static_cast<uint64_t>(gClock.steering.frequency);
  const uint64_t wholeSeconds = counts / frequency;
  const double fraction = static_cast<double>(counts - wholeSeconds * frequency) / static_cast<double>(frequency);
  // Round to nearest, ties to even.
  const int64_t ns = static_cast<int64_t>(std::nearbyint(fraction * 1e9));
  return oTime(static_cast<int64_t>(wholeSeconds), ns);
}

double MonotonicClock::Rate() {
  ClockLock();
  const double rate = gClock.steering.rate;
  ClockUnlock();
  return rate;
}

// --- Start values -------------------------------------------------------------------

void StartClocks() {
  std::call_once(gStartClocksOnce, [] {
    const oTime system(false);
    MonotonicClock::Init();
    const oTime monotonic = MonotonicClock::Now();
    {
      std::lock_guard<std::mutex> guard(gStartMutex);
      gStartSystemTime = system;
      gStartMonotonicTime = monotonic;
    }
    gClocksStarted.store(true, std::memory_order_release);
  });
}

bool ClocksStarted() { return gClocksStarted.load(std::memory_order_acquire); }

oTime GetStartSystemTime() {
  std::lock_guard<std::mutex> guard(gStartMutex);
  return gStartSystemTime;
}

oTime GetStartMonotonicTime() {
  std::lock_guard<std::mutex> guard(gStartMutex);
  return gStartMonotonicTime;
}

void SetStartSystemTime(int64_t seconds, int32_t nanoseconds) {
  std::lock_guard<std::mutex> guard(gStartMutex);
  gStartSystemTime.Set(seconds, nanoseconds);
}

int64_t ElapsedNanoseconds() {
  const oTime elapsed = MonotonicClock::Now() - GetStartMonotonicTime();
  return elapsed.seconds * kNanosecondsPerSecond + elapsed.nanoseconds;
}

// --- Sleeping -------------------------------------------------------------------------

uint32_t SleepMillisecondsFor(float seconds) {
  const double product = static_cast<double>(seconds) * 1000.0;
  if (!(product > 0.0)) return 0;
  if (product >= 4294967294.0) return 0xFFFFFFFEu;
  const uint32_t milliseconds = static_cast<uint32_t>(product);
  return milliseconds == 0 ? 1 : milliseconds;
}

void SleepMilliseconds(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void SleepSeconds(float seconds) { SleepMilliseconds(SleepMillisecondsFor(seconds)); }

// --- System time and calendar ------------------------------------------------------------

uint64_t GetSystemTimeAsFileTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(static_cast<int64_t>(now.tv_sec) + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

oDateTime oDateTime::FromTime(const oTime& time, int32_t mode) {
  constexpr int64_t kUnitsPerDay = kFileTimeUnitsPerSecond * 86400;
  __int128 units = static_cast<__int128>(time.seconds) * kFileTimeUnitsPerSecond + time.nanoseconds / 100;
  if (mode == kLocal) {
    // The local offset in force at that instant.
    const __int128 unixSeconds = static_cast<__int128>(time.seconds) - kSecondsFrom1601To1970;
    if (unixSeconds > INT64_MIN / 2 && unixSeconds < INT64_MAX / 2) {
      const time_t t = static_cast<time_t>(unixSeconds);
      struct tm local;
      if (localtime_r(&t, &local) != nullptr) units += static_cast<__int128>(local.tm_gmtoff) * kFileTimeUnitsPerSecond;
    }
  }
  const int64_t days = FloorDiv(units, kUnitsPerDay);
  const int64_t unitsOfDay = static_cast<int64_t>(units - static_cast<__int128>(days) * kUnitsPerDay);
  const int64_t secondOfDay = unitsOfDay / kFileTimeUnitsPerSecond;
  const int64_t milliseconds = (unitsOfDay % kFileTimeUnitsPerSecond) / 10000;

  oDateTime result;
  uint32_t month = 1;
  uint32_t day = 1;
  CivilFromDays(days + kDay1601, result.year, month, day);
  result.month = static_cast<int32_t>(month) - 1;
  result.day = static_cast<uint8_t>(day);
  // 1601-01-01 was a Monday.
  result.weekday = static_cast<int32_t>(days - FloorDiv(days, 7) * 7);
  result.hour = static_cast<uint8_t>(secondOfDay / 3600);
  result.minute = static_cast<uint8_t>(secondOfDay / 60 % 60);
  result.second = static_cast<uint8_t>(secondOfDay % 60);
  result.nanoseconds = static_cast<int32_t>(milliseconds * 1000000);
  return result;
}

void oDateTime::Set(const oDateTime& other) {
  *this = other;
  if (weekday == 7) *this = FromTime(ToTime(), kUtc);
}

oTime oDateTime::ToTime() const {
  const int64_t y = year + FloorDiv(month, 12);
  const int64_t m = month - FloorDiv(month, 12) * 12;
  const int64_t days = DaysFromCivil(y, static_cast<uint32_t>(m + 1), 1) - kDay1601 + (day - 1);
  const int64_t s = days * 86400 + hour * 3600 + minute * 60 + second;
  const int64_t milliseconds = nanoseconds / 1000000;
  return oTime(s, milliseconds * 1000000);
}

int oDateTime::ToString(char* buffer, size_t size) const {
  return std::snprintf(buffer, size, "%" PRId64 "-%02u-%02u %02u:%02u:%02u", year, static_cast<unsigned>(month + 1),
                       static_cast<unsigned>(day), static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                       static_cast<unsigned>(second));
}
