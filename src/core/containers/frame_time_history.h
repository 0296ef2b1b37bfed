// FrameTimeHistory: the last 1000 frame times, with the count of frames
// above a threshold and the extremes, for frame-rate displays.
#pragma once

#include <cstdint>

class FrameTimeHistory {
 public:
  static constexpr uint32_t kSampleCount = 1000;

  // Threshold, minimum and maximum start at 1 / rate and the ring is filled
  // with 1000 samples of 1 / rate.
  FrameTimeHistory(float value, float rate);

  // Drops the oldest sample and records a new one; recomputes the extremes.
  void Push(float frameTime);
  // n divided by the sum of the newest n samples (n clamped to 1000); 0 for
  // n = 0.
  float RateOverSamples(uint32_t n) const;
  // Adds samples from the newest backwards until their sum exceeds the
  // given seconds or 1000 were added; answers the number added divided by
  // the seconds (0 when seconds is not above 0).
  float RateOverSeconds(float seconds) const;

  float Sample(uint32_t index) const { return samples_[index]; }
  uint32_t ReadIndex() const { return readIndex_; }
  uint32_t WriteIndex() const { return writeIndex_; }
  uint32_t SampleCountInRing() const { return sampleCount_; }
  float Value() const { return value_; }
  float Threshold() const { return threshold_; }
  uint32_t AboveThresholdCount() const { return aboveThreshold_; }
  float Minimum() const { return minimum_; }
  float Maximum() const { return maximum_; }

 private:
  float samples_[kSampleCount];
  uint32_t readIndex_ = 0;
  uint32_t writeIndex_ = 0;
  uint32_t sampleCount_ = 0;
  float value_;
  float threshold_;
  uint32_t aboveThreshold_ = 0;
  float minimum_;
  float maximum_;
};
