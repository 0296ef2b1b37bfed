// The main loop's arithmetic: the frame time, the pacing of frames at the
// frame-rate limit, and the application clock that the clock interfaces read.
#pragma once

#include <atomic>
#include <cstdint>

// The frame time is never below this...
constexpr float kMinimumFrameSeconds = 1e-5f;
// ...nor above this,
constexpr float kMaximumFrameSeconds = 1.0f;
// and after a stall longer than this (a debugger break, a suspended
// process) the frame counts as one short step.
constexpr double kStallSeconds = 4.0;
constexpr float kStallFrameSeconds = 1.0f / 30.0f;

// The frame-rate limit of headless runs, in frames per second.
constexpr float kHeadlessFrameRateLimit = 60.0f;

// The frame time from the measured time since the last frame, or 1 / rate
// while a fixed frame rate is enabled (a rate that is not above 0 is
// ignored). Either is raised to kMinimumFrameSeconds and capped at
// kMaximumFrameSeconds, or at kStallFrameSeconds when more than
// kStallSeconds passed.
float ComputeFrameTime(double measuredSeconds, bool fixedRateEnabled, float fixedRate);

// Paces frames at a rate by sleeping, never by spinning: each frame has a
// deadline one period after the previous one. A loop that fell more than a
// period behind starts counting again from the present.
class FramePacer {
 public:
  // rate <= 0: no pacing.
  explicit FramePacer(float rate) { SetRate(rate); }
  void SetRate(float rate) { period_ = rate > 0.0f ? 1.0 / static_cast<double>(rate) : 0.0; }
  double Period() const { return period_; }
  // The loop starts at `now` (seconds on any monotonic clock).
  void Start(double now) { deadline_ = now + period_; }
  // Seconds to sleep before the next frame when a frame ended at `now`; 0
  // when the deadline has passed. Moves the deadline one period on.
  double SleepBeforeNextFrame(double now);

 private:
  double period_ = 0.0;
  double deadline_ = 0.0;
};

// One clock behind every clock interface. The real frame time serves the
// frame-time, delta-time and application-time queries; the game's time runs
// at the real frame time times the time factor, stands still while paused
// and advances by the single-step time for each injected step. The hold flag
// is one shared byte. Set on the RunLoop thread by BeginFrame; read and
// controlled from any thread.
class ApplicationClock {
 public:
  // The single-step time until SetSingleStepTime changes it.
  static constexpr float kDefaultSingleStepSeconds = 1.0f / 60.0f;

  // Starts a frame of realFrameTime seconds.
  void BeginFrame(float realFrameTime);

  float GetFrameTime() const { return frameTime_.load(std::memory_order_relaxed); }
  float GetDeltaTime() const { return GetFrameTime(); }
  float GetGameDeltaTime() const { return gameDelta_.load(std::memory_order_relaxed); }
  // Sum of the real frame times.
  double GetApplicationTime() const { return applicationTime_.load(std::memory_order_relaxed); }
  // Sum of the game frame times.
  double GameNow() const { return gameTime_.load(std::memory_order_relaxed); }
  // Frames begun so far.
  uint32_t FrameCount() const { return frameCount_.load(std::memory_order_relaxed); }

  void Pause() { paused_.store(true, std::memory_order_relaxed); }
  void Resume() { paused_.store(false, std::memory_order_relaxed); }
  bool IsPaused() const { return paused_.load(std::memory_order_relaxed); }
  void SetSingleStepTime(float seconds) { singleStep_.store(seconds, std::memory_order_relaxed); }
  float SingleStepTime() const { return singleStep_.load(std::memory_order_relaxed); }
  // While paused, the next `frames` frames each advance the game by the
  // single-step time.
  void InjectSingleStep(uint32_t frames) { pendingSteps_.fetch_add(frames, std::memory_order_relaxed); }
  uint32_t PendingSingleSteps() const { return pendingSteps_.load(std::memory_order_relaxed); }
  void SetTimeFactor(float factor) { timeFactor_.store(factor, std::memory_order_relaxed); }
  float TimeFactor() const { return timeFactor_.load(std::memory_order_relaxed); }

  void SetHoldFlag(bool hold) { hold_.store(hold ? 1 : 0, std::memory_order_relaxed); }
  bool GetHoldFlag() const { return hold_.load(std::memory_order_relaxed) != 0; }

 private:
  std::atomic<float> frameTime_{0.0f};
  std::atomic<float> gameDelta_{0.0f};
  std::atomic<double> applicationTime_{0.0};
  std::atomic<double> gameTime_{0.0};
  std::atomic<uint32_t> frameCount_{0};
  std::atomic<bool> paused_{false};
  std::atomic<float> singleStep_{kDefaultSingleStepSeconds};
  std::atomic<uint32_t> pendingSteps_{0};
  std::atomic<float> timeFactor_{1.0f};
  std::atomic<uint8_t> hold_{0};
};
