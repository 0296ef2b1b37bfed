/*
 * Keeps frame times in a ring that is full from construction on, so the read and write indexes
 * stay equal and both name the oldest sample. Push replaces that sample, and the rate queries walk
 * backwards from it.
 */
#include "src/core/containers/frame_time_history.h"

FrameTimeHistory::FrameTimeHistory(float value, float rate)
    : value_(value), threshold_(1.0f / rate), minimum_(1.0f / rate), maximum_(1.0f / rate) {
  const float frameTime = 1.0f / rate;
  for (uint32_t i = 0; i < kSampleCount; ++i) {
    samples_[writeIndex_] = frameTime;
    writeIndex_ = writeIndex_ + 1 == kSampleCount ? 0 : writeIndex_ + 1;
    ++sampleCount_;
  }
}

void FrameTimeHistory::Push(float frameTime) {
  // Must run before the write below, which overwrites this same slot; otherwise the count would
  // lose track of the sample leaving.
  if (samples_[readIndex_] > threshold_) --aboveThreshold_;
  readIndex_ = (readIndex_ + 1) % kSampleCount;
  samples_[writeIndex_] = frameTime;
  writeIndex_ = (writeIndex_ + 1) % kSampleCount;
  if (frameTime > threshold_) ++aboveThreshold_;
  minimum_ = samples_[0];
  maximum_ = samples_[0];
  for (uint32_t i = 1; i < kSampleCount; ++i) {
    if (samples_[i] < minimum_) minimum_ = samples_[i];
    if (samples_[i] > maximum_) maximum_ = samples_[i];
  }
}

float FrameTimeHistory::RateOverSamples(uint32_t n) const {
  if (n > kSampleCount) n = kSampleCount;
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  uint32_t index = writeIndex_;
  for (uint32_t i = 0; i < n; ++i) {
    index = index == 0 ? kSampleCount - 1 : index - 1;
    sum += samples_[index];
  }
  return static_cast<float>(n) / sum;
}

float FrameTimeHistory::RateOverSeconds(float seconds) const {
  if (!(seconds > 0.0f)) return 0.0f;
  float sum = 0.0f;
  uint32_t added = 0;
  uint32_t index = writeIndex_;
  // The sample that passes the limit is counted too: with samples of 0.25 and seconds 1, a sum of
  // 1.0 still continues, so five are added and the answer is 5.
  while (added < kSampleCount && sum <= seconds) {
    index = index == 0 ? kSampleCount - 1 : index - 1;
    sum += samples_[index];
    ++added;
  }
  return static_cast<float>(added) / seconds;
}
