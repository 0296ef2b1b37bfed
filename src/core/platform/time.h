// Time values and clocks: oTime (seconds and nanoseconds), the monotonic
// clock steered against the system tick count, the system clock counted from
// 1 January 1601 (UTC), the calendar form oDateTime and small helpers.
#pragma once

#include <cstddef>
#include <cstdint>

// Nanosecond counts for oTime's nanosecond arithmetic.
struct Nanoseconds {
  static int64_t FromMicroseconds(int64_t microseconds) { return microseconds * 1000; }
  static int64_t FromMilliseconds(int32_t milliseconds) { return static_cast<int64_t>(milliseconds) * 1000000; }
  static int64_t FromMilliseconds(int64_t milliseconds) { return milliseconds * 1000000; }
  static int64_t FromSeconds(int32_t seconds) { return static_cast<int64_t>(seconds) * 1000000000; }
  static int64_t FromSecondsF(double seconds) { return static_cast<int64_t>(seconds * 1e9); }
};

// Nanoseconds to milliseconds, truncated toward zero.
inline int64_t NanosecondsToMilliseconds(int64_t nanoseconds) { return nanoseconds / 1000000; }

// A time or a span: seconds and nanoseconds, kept normalised: |nanoseconds|
// is at most 999,999,999 and has the sign of seconds unless seconds is 0
// (-1.5 s is {-1, -500,000,000}).
struct oTime {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;

  oTime() = default;
  // The current monotonic time when `monotonic` is set, else the current
  // system time (seconds since 1601-01-01 UTC).
  explicit oTime(bool monotonic);
  oTime(int64_t s, int64_t ns) { Set(s, ns); }

  // Sets and normalises (the nanoseconds may be out of range).
  void Set(int64_t s, int64_t ns);
  bool IsNormalised() const;
  void Normalise();

  oTime operator+(const oTime& other) const;
  oTime operator-(const oTime& other) const;
  oTime& operator+=(const oTime& other);
  oTime& operator-=(const oTime& other);
  // Plus or minus a count of nanoseconds.
  oTime operator+(int64_t ns) const;
  oTime operator-(int64_t ns) const;
  oTime& operator+=(int64_t ns);
  oTime& operator-=(int64_t ns);
  // Division by a non-zero integer; nanoseconds truncate toward zero.
  oTime operator/(int32_t n) const;
  oTime& operator/=(int32_t n);
  // Scaling by a factor.
  oTime operator*(double x) const;
  oTime& operator*=(double x);

  bool operator==(const oTime& other) const { return seconds == other.seconds && nanoseconds == other.nanoseconds; }
  bool operator>(const oTime& other) const {
    return seconds > other.seconds || (seconds == other.seconds && nanoseconds > other.nanoseconds);
  }

  double ToSeconds() const { return static_cast<double>(seconds) + nanoseconds * 1e-9; }
  float ToSecondsF() const { return static_cast<float>(ToSeconds()); }
  long double ToNanoseconds() const {
    return static_cast<long double>(seconds) * 1e9L + static_cast<long double>(nanoseconds);
  }
  int64_t ToMilliseconds() const { return seconds * 1000 + nanoseconds / 1000000; }
  // The low 32 bits of ToMilliseconds.
  uint32_t ToMilliseconds32() const { return static_cast<uint32_t>(static_cast<uint64_t>(ToMilliseconds())); }
  int64_t ToMicroseconds() const { return seconds * 1000000 + nanoseconds / 1000; }
};

// The performance counter: CLOCK_MONOTONIC in nanoseconds.
void InitPerformanceCounter();
int64_t GetPerformanceCounter();
// Counter difference in seconds (the difference taken as unsigned);
// InitPerformanceCounter must have run.
long double TicksToSeconds(int64_t ticks);
// Counter ticks in milliseconds: ticks x 1000 over the frequency, both as
// signed values, in extended precision (negative differences stay
// negative).
double TicksToMilliseconds(int64_t ticks);

// Steering of the monotonic clock: the corrected counter follows the raw
// counter at a rate that is pulled towards the system tick count whenever the
// tick has moved. Kept apart from the clock so that it can be driven by hand.
struct MonotonicSteering {
  int64_t frequency = 0;        // counter counts per second
  int64_t calibrationSpan = 0;  // counts between two tick edges at start
  int64_t offset = 0;           // counter value at tick count 0
  double updateCount = 0.0;
  double meanError = 0.0;  // running mean of the error (diagnostics)
  double rate = 1.0;
  uint64_t lastTick = 0;
  uint64_t lastCounter = 0;
  uint64_t lastCorrected = 0;

  // Starts at a tick edge: counter c1 read just after the tick became t1,
  // c0 read at the previous edge.
  void Start(int64_t counterFrequency, uint64_t c0, uint64_t c1, uint64_t t1);
  // The corrected counter for a tick count (ms) and counter value read now.
  uint64_t Corrected(uint64_t tick, uint64_t counter);
};

// The process's monotonic clock: the performance counter, steered against the
// system tick count so that it neither drifts nor jumps.
class MonotonicClock {
 public:
  // Aligns the start to a tick edge and resets the steering state. Runs once
  // (StartClocks, or the first Now).
  static void Init();
  static oTime Now();
  // Current steering rate (1.0 = the counter's own rate).
  static double Rate();
};

// Run once by the platform set-up: the system and monotonic start times.
void StartClocks();
bool ClocksStarted();
oTime GetStartSystemTime();
oTime GetStartMonotonicTime();
// Replaces the recorded system time of the start (time synchronisation).
void SetStartSystemTime(int64_t seconds, int32_t nanoseconds);
// Nanoseconds since the monotonic start time.
int64_t ElapsedNanoseconds();

// The sleep length of SleepSeconds in milliseconds: seconds x 1000
// truncated, at least 1 when the product is positive, 0 otherwise.
uint32_t SleepMillisecondsFor(float seconds);
void SleepSeconds(float seconds);
// Sleeps the given milliseconds; 0 gives the processor to another thread.
void SleepMilliseconds(uint32_t milliseconds);

// Calendar time. Weekday 7 means not yet computed.
struct oDateTime {
  int64_t year = 1601;
  int32_t month = 0;    // 0 = January .. 11
  int32_t weekday = 0;  // 0 = Monday .. 6 = Sunday; 7 = not computed
  uint8_t day = 1;      // 1..31
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  int32_t nanoseconds = 0;  // whole milliseconds

  enum Mode : int32_t { kUtc = 0, kLocal = 1 };

  // The calendar form of a system time, as local time when mode is kLocal,
  // else UTC.
  static oDateTime FromTime(const oTime& time, int32_t mode);
  // Copies; a copy whose weekday is 7 is converted to a time and back, which
  // fills in the weekday and carries out-of-range fields.
  void Set(const oDateTime& other);
  // The system time of the fields (taken as UTC); fields out of range carry.
  oTime ToTime() const;
  // "year-MM-DD hh:mm:ss"; returns the length snprintf gives.
  int ToString(char* buffer, size_t size) const;
};

// The system time: 100 ns units since 1601-01-01 UTC.
uint64_t GetSystemTimeAsFileTime();
