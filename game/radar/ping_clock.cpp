/*
 * Decides when a sensor pings and gets its job run. Update returns one action a call while the
 * state goes from idle to in flight to finished and back. Post queues the job, or runs it in the
 * calling thread if that is not possible, and keeps the fence Wait blocks on.
 */
#include "game/radar/ping_clock.h"

#include <cmath>

#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/text/string.h"

float PingClock::JitterFactor(float random01) {
  const float factor = 0.75f + 0.5f * random01;
  const float below = std::nextafter(1.25f, 0.0f);
  // Written as a negation so that a NaN also gives 0.75. An input of 0.5 gives a factor of 1.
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
  // Subtracting keeps the overshoot: a timer of 2.3 against an interval of 2 starts the next wait
  // at 0.3.
  timer_ -= currentInterval_;
  if (kind_ == Kind::kRadar) currentInterval_ = pingInterval_ * JitterFactor(random01);
  // Stored before the caller sees kPost, so it cannot overwrite the kFinished of a job that ends
  // quickly.
  state_.store(kInFlight, std::memory_order_relaxed);
  return Action::kPost;
}

void PingPoster::Post(JobDescriptor* job, IJobQueueProvider* provider) {
  if (queue_ == nullptr && provider != nullptr) queue_ = provider->GetQueue(oStringA());
  JobQueue* queue = queue_ != nullptr ? queue_->Queue() : nullptr;
  if (queue != nullptr && queue->PostJob(job, 0)) {
    fence_ = queue->CloseBatch();
  } else {
    job->Run(nullptr);
  }
}

void PingPoster::Wait() {
  if (fence_ == 0) return;
  if (JobQueue* queue = queue_ != nullptr ? queue_->Queue() : nullptr) queue->WaitForFence(fence_, kJobWaitHelp);
  fence_ = 0;
}

void PingPoster::Release() {
  if (queue_ != nullptr) queue_->Release();
  queue_ = nullptr;
}
