// PingClock: when a sensor pings and when it takes a finished ping's
// results, as its per-frame update decides (game thread), with the state
// word that the ping job on a worker sets last:
//   0 idle (timing the next ping), 1 a ping in flight, 2 the ping finished.
// Each update adds the frame time to the timer and acts on the state it
// reads: 2 -> swap the buffers (state 0); 1 -> the timer takes the frame
// time once more (a timer with a ping in flight runs at twice the rate);
// 0 -> when the timer reaches the interval it is reduced by it and a ping is
// posted (state 1).
// The radar's first interval is the ping interval itself; later ones are
// the ping interval times a jitter factor in [0.75, 1.25) (so many ships do
// not ping in one frame), and it pings once the timer reaches the interval.
// The visual sensor's interval is fixed and it pings only once the timer is
// past it.
#pragma once

#include <atomic>
#include <cstdint>

class IJobQueueProvider;
class JobDescriptor;
class TrackedObject;

class PingClock {
 public:
  enum State : int32_t { kIdle = 0, kInFlight = 1, kFinished = 2 };
  enum class Action { kNone, kSwap, kPost };
  enum class Kind { kRadar, kVisual };

  PingClock(Kind kind, float pingInterval) : kind_(kind), pingInterval_(pingInterval) {
    if (kind == Kind::kVisual) currentInterval_ = pingInterval;
  }

  // One update: what the owner does now. random01 is a uniform number in
  // [0, 1) for the next interval's jitter (the radar's only).
  Action Update(float dt, float random01);

  // The ping job's last write, after it has filled the back buffer.
  void MarkFinished() { state_.store(kFinished, std::memory_order_release); }
  // Back to idle without a swap (a ping made at once replaced the one in
  // flight, which has finished).
  void SetIdle() { state_.store(kIdle, std::memory_order_relaxed); }
  State GetState() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }
  float Timer() const { return timer_; }
  float CurrentInterval() const { return currentInterval_; }

  // The jitter factor of a uniform number in [0, 1): 0.75 + 0.5 x, kept
  // below 1.25 where rounding would reach it.
  static float JitterFactor(float random01);

 private:
  Kind kind_;
  float pingInterval_;
  float timer_ = 0.0f;
  float currentInterval_ = -1.0f;  // the radar's: not set before the first update
  std::atomic<int32_t> state_{kIdle};
};

// PingPoster: posts a sensor's ping job to the default job queue (taken
// from the provider on the first post) and waits for the ping in flight.
// Without a queue the job runs in the calling thread; its result is taken by
// the next update, as a job's would be. The owner waits before it releases
// the queue.
class PingPoster {
 public:
  void Post(JobDescriptor* job, IJobQueueProvider* provider);
  // Waits until the ping in flight has finished (its job's fence).
  void Wait();
  // The finished ping's results were taken: nothing is in flight.
  void Taken() { fence_ = 0; }
  void Release();

 private:
  TrackedObject* queue_ = nullptr;
  uint32_t fence_ = 0;
};
